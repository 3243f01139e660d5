/*
 * Checks when the web engine is refused to a root process, in two parts. The table hands user,
 * variables and arguments to the decision as plain values, so it can run under any user and leaves
 * the environment alone. The last test goes through the loader itself and needs a process that
 * really runs as root; elsewhere it is skipped.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/webview/WebEngineLoader.h"

#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

using MaybeText = std::optional<QString>;
// Qt Test keeps table cells as meta types, so the optional text has to be declared as one before
// it can be a column.
Q_DECLARE_METATYPE(MaybeText)

// As root with its sandbox on, the engine ends the whole process when it starts: it is not
// opened then, and web views show their text.
class RootSandboxTest : public QObject {
    Q_OBJECT
private slots:
    void refusal_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<MaybeText>("disableSandbox");
        QTest::addColumn<MaybeText>("chromiumFlags");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("refuses");

        // An optional without a value means the variable is not set, which differs from one set to
        // an empty text.
        const MaybeText unset;
        const QStringList plain{u"quillmere"_s};
        QTest::newRow("not root") << false << unset << unset << plain << false;
        QTest::newRow("root") << true << unset << unset << plain << true;
        QTest::newRow("variable set") << true << MaybeText(u"1"_s) << unset << plain << false;
        // The engine asks only whether it is set.
        QTest::newRow("variable set empty") << true << MaybeText(u""_s) << unset << plain << false;
        QTest::newRow("variable set to 0") << true << MaybeText(u"0"_s) << unset << plain << false;
        // The two spaces are part of the case: the flag must still be found after the gap.
        QTest::newRow("flags turn it off") << true << unset << MaybeText(u"--disable-gpu  --no-sandbox"_s) << plain
                                           << false;
        QTest::newRow("flags, single dash") << true << unset << MaybeText(u"-no-sandbox"_s) << plain << false;
        QTest::newRow("flags, with a value") << true << unset << MaybeText(u"--no-sandbox=1"_s) << plain << false;
        // The switch name has to match whole: --no-sandboxes merely begins like the real one, so
        // root is still refused.
        QTest::newRow("flags, other switches") << true << unset << MaybeText(u"--disable-gpu --no-sandboxes"_s)
                                               << plain << true;
        // A bare -- ends the switches, so what follows it no longer counts as one.
        QTest::newRow("flags, after the end of switches") << true << unset << MaybeText(u"-- --no-sandbox"_s)
                                                          << plain << true;
        QTest::newRow("argument without the separator")
            << true << unset << unset << QStringList{u"quillmere"_s, u"--no-sandbox"_s} << true;
        // The separator is spelled with a capital W here and a small w in the next row; both
        // spellings name the same separator.
        QTest::newRow("argument after the separator")
            << true << unset << unset << QStringList{u"quillmere"_s, u"--WebEngineArgs"_s, u"--no-sandbox"_s} << false;
        // A switch follows the separator here, but --no-sandbox stands in front of it and is not
        // counted.
        QTest::newRow("argument before the separator")
            << true << unset << unset
            << QStringList{u"quillmere"_s, u"--no-sandbox"_s, u"--webEngineArgs"_s, u"--disable-gpu"_s} << true;
        // Flags that are set replace the arguments, even empty.
        QTest::newRow("flags replace the arguments")
            << true << unset << MaybeText(u""_s)
            << QStringList{u"quillmere"_s, u"--webEngineArgs"_s, u"--no-sandbox"_s} << true;
    }

    void refusal()
    {
        QFETCH(bool, root);
        QFETCH(MaybeText, disableSandbox);
        QFETCH(MaybeText, chromiumFlags);
        QFETCH(QStringList, arguments);
        QFETCH(bool, refuses);
        QCOMPARE(WebEngineLoader::sandboxRefusesRoot(root, disableSandbox, chromiumFlags, arguments), refuses);
    }

    // The real module stays in place: were it opened, the engine would end this process.
    void refusedAsRootViewsGetNothing()
    {
        // The effective user decides, so a process raised to root by other means is covered too.
        if (geteuid() != 0)
            QSKIP("only a process that runs as root is refused");
        // Values inherited from the caller would change the outcome: the first two can lift the
        // refusal, and the third can name another module.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QUILLMERE_WEB_MODULE");

        // The expectation is set before anything can print the warning. Qt Test also fails the
        // test if the message never comes, so this checks that the user is told the remedy.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"sandbox refuses to run as root.*QTWEBENGINE_DISABLE_SANDBOX=1"_s));
        MermaidBlock diagram(u"graph TD\n  A --> B"_s);
        diagram.show();
        QObject context;
        bool called = false;
        // A made-up non-null pointer, never dereferenced: finding null afterwards proves that the
        // callback delivered it.
        WebEngineModule* given = reinterpret_cast<WebEngineModule*>(1);
        WebEngineLoader::request(&context, [&](WebEngineModule* module) {
            called = true;
            given = module;
        });
        // The wait is on the flag, since a null module is itself the expected answer and could not
        // show that the callback ran.
        QVERIFY(EventWait::until([&] { return called; }, EventWait::defaultTimeoutMs));
        QCOMPARE(given, nullptr);
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::failed);
        // What the web pages' placeholder says: why, and how to lift it.
        QVERIFY(WebEngineLoader::refusedAsRoot());
        // The diagram was shown before the request and has to reach its source text by itself.
        QVERIFY(EventWait::until([&] { return diagram.showsSource(); }, EventWait::defaultTimeoutMs));
    }
};

QM_TEST(RootSandboxTest)
#include "rootsandbox.moc"
