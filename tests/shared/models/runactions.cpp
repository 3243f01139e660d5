/*
 * Checks how a repository's run script and its extra action lines become one ordered list of named
 * commands. The run script comes first under the name "Run" unless it is blank, followed by the
 * usable extra lines in their written order. Lines without a name separator or with a blank
 * command vanish without an error.
 */
#include "TestRegistry.h"

#include "shared/models/Repo.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Actions = QList<Repo::RunAction>;

class RunActionsTest : public QObject {
    Q_OBJECT

private slots:
    void runActions_data()
    {
        QTest::addColumn<QString>("runScript");
        QTest::addColumn<QString>("extraActions");
        QTest::addColumn<Actions>("expected");

        QTest::newRow("nothing") << QString() << QString() << Actions{};
        QTest::newRow("blank run script") << u"   "_s << QString() << Actions{};
        QTest::newRow("blank with other space separators") << u"\t\u00A0\u3000"_s << QString() << Actions{};
        QTest::newRow("run script") << u"npm run dev"_s << QString() << Actions{{u"Run"_s, u"npm run dev"_s}};
        // Blank means space separators and tabs only, so a lone line break still makes an action.
        QTest::newRow("line break is not blank") << u"\n"_s << QString() << Actions{{u"Run"_s, u"\n"_s}};
        QTest::newRow("run script kept as stored") << u"  make run\n"_s << QString()
                                                   << Actions{{u"Run"_s, u"  make run\n"_s}};
        // Names and commands are split at the first colon that isn't leading, then trimmed:
        // "Deploy: a:b" gives "a:b" and "A::b" gives ":b". "bad line" has no colon and "Name:   "
        // no command, so both drop out. ": x" loses its leading colon and has no separator left,
        // whereas " : x" keeps one behind a blank name.
        QTest::newRow("extra actions")
            << u"npm run dev"_s
            << u"Test: npm test\n\nLint:npm run lint\nbad line\nName:   \n: x\n : x\nDeploy: a:b\nA::b"_s
            << Actions{{u"Run"_s, u"npm run dev"_s}, {u"Test"_s, u"npm test"_s},
                       {u"Lint"_s, u"npm run lint"_s}, {u""_s, u"x"_s}, {u"Deploy"_s, u"a:b"_s},
                       {u"A"_s, u":b"_s}};
        QTest::newRow("several leading colons") << QString() << u"::Name: cmd"_s
                                                << Actions{{u"Name"_s, u"cmd"_s}};
        QTest::newRow("colon at the end") << QString() << u"Name:"_s << Actions{};
        // Lines break at \n alone and \r isn't blank, so it stays in the command; "Test:\r"
        // therefore counts as having one.
        QTest::newRow("carriage return stays") << QString() << u"Build: make\r\nTest:\r"_s
                                               << Actions{{u"Build"_s, u"make\r"_s}, {u"Test"_s, u"\r"_s}};
    }

    void runActions()
    {
        QFETCH(QString, runScript);
        QFETCH(QString, extraActions);
        QFETCH(Actions, expected);
        const Repo repo{.runScript = runScript, .extraActions = extraActions};
        QCOMPARE(repo.runActions(), expected);
    }
};

QM_TEST(RunActionsTest)
#include "runactions.moc"
