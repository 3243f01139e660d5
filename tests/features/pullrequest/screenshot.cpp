/*
 * Renders the inspector once per data row and appearance, and fails if the panel does not load or
 * the picture is empty or cannot be saved; no picture is compared with a stored one. A row holds
 * the scripted output, exit status and error output of pr-view, plus a busy and an error text. The
 * last two are set on the loaded panel directly, so those states are drawn without running an
 * action.
 */
#include "TestRegistry.h"

#include "PullRequestFixture.h"

#include "features/inspector/InspectorView.h"
#include "shared/theme/AppearanceMode.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace PullRequestFixture;

// Draws the inspector's PR tab for pull requests in several states and for a branch
// without one, in both appearances; with QUILLMERE_SCREENSHOTS set, the pictures are
// saved there for a person to look at.
class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void prTab_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("error");
        // COMPLETED only says that the check has ended; the conclusion says how.
        const QJsonArray passing{QJsonObject{{u"__typename"_s, u"CheckRun"_s},
                                             {u"conclusion"_s, u"SUCCESS"_s},
                                             {u"detailsUrl"_s, u"https://github.com/acme/widgets/actions/runs/1/job/2"_s},
                                             {u"name"_s, u"build (ubuntu-latest)"_s},
                                             {u"status"_s, u"COMPLETED"_s},
                                             {u"workflowName"_s, u"CI"_s}}};
        // The draft row uses view() unchanged, so the other pull requests turn isDraft off.
        QTest::newRow("open") << view({{u"isDraft"_s, false},
                                       {u"reviewDecision"_s, u"APPROVED"_s},
                                       {u"statusCheckRollup"_s, passing}})
                              << 0 << QByteArray() << QString() << QString();
        QTest::newRow("draft") << view() << 0 << QByteArray() << u"Merging main…"_s << QString();
        QTest::newRow("merged") << view({{u"isDraft"_s, false}, {u"state"_s, u"MERGED"_s},
                                         {u"reviewDecision"_s, u"APPROVED"_s}})
                                << 0 << QByteArray() << QString() << QString();
        // The reply itself succeeds with status 0; the error is only put on the panel afterwards.
        QTest::newRow("failing") << view({{u"isDraft"_s, false}, {u"mergeable"_s, u"CONFLICTING"_s}}) << 0
                                 << QByteArray() << QString() << u"run 8912349999 cannot be rerun; its workflow file may be broken"_s;
        // Both empty rows have status 1 and no output, so only the error output tells them apart.
        QTest::newRow("empty") << QByteArray() << 1 << fixture("no-pr.err") << QString() << QString();
        QTest::newRow("empty with error") << QByteArray() << 1
                                          << QByteArray("error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com\n")
                                          << QString() << QString();
    }
    void prTab()
    {
        QFETCH(QByteArray, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, busy);
        QFETCH(QString, error);
        // Empty when the variable is unset: everything is still drawn and checked, only saving is
        // skipped.
        const QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        Setup s = make();
        // Set once for both passes, though each pass builds a new inspector that loads again.
        s.gh->reply(u"pr-view"_s, out, status, err);
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            // Applied before the inspector exists, so its widgets are built in this appearance.
            mode.apply();
            InspectorView inspector(*s.store, s.id(), InspectorTab::pr);
            inspector.resize(520, 760);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            auto* panel = qobject_cast<PullRequestPanel*>(inspector.panel());
            QVERIFY(panel);
            QVERIFY(loaded(*panel));
            // An empty text means the row leaves that state alone.
            if (!busy.isEmpty())
                panel->setBusy(busy);
            if (!error.isEmpty())
                panel->setError(error);
            QTest::qWait(300);
            const QImage shot = inspector.grab().toImage();
            QVERIFY(!shot.isNull());
            // The tag's blanks become hyphens: "empty with error" gives "pr-empty-with-error-",
            // then the mode's raw value.
            const QString name = u"pr-%1-%2.png"_s.arg(QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'),
                                                        mode.rawValue());
            // The folder must already exist, as save() does not create it and its failure fails
            // the row.
            if (!folder.isEmpty())
                QVERIFY(shot.save(QDir(folder).filePath(name)));
        }
        // The loop ends in light, which would otherwise stay applied after the inspector is gone.
        AppearanceMode(AppearanceMode::dark).apply();
    }
};

QM_TEST(ScreenshotTest)
#include "screenshot.moc"
