/*
 * Takes pictures of the cloud sheets, one pass in dark and one in light. For each picture a sheet
 * is built, presented and given time to receive its data, then its fields are filled, it is saved
 * as a PNG and deleted. The order of the steps matters, because replies and project data set along
 * the way stay in force for the sheets that follow in the same pass. Nothing compares the images:
 * the test fails only when a reply doesn't arrive, a window isn't shown or a file can't be
 * written.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "SheetCloud.h"

#include "features/cloud/sheets/CheckpointsSheet.h"
#include "features/cloud/sheets/CloudAgentSheet.h"
#include "features/cloud/sheets/CommentsSheet.h"
#include "features/cloud/sheets/DeploymentsSheet.h"
#include "features/cloud/sheets/EnvVarsSheet.h"
#include "features/cloud/sheets/FileHistorySheet.h"
#include "features/cloud/sheets/SearchSheet.h"
#include "features/cloud/sheets/ToolOutputSheet.h"
#include "shared/theme/AppearanceMode.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Writes one picture, named from the sheet and the appearance: "search" in dark becomes
// cloud-search-dark.png. Both passes write to one folder, so the suffix keeps the second from
// overwriting the first.
void save(QWidget* sheet, const QString& name, bool dark)
{
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // An exposed window may still be laying out or painting, so it gets a short time to settle.
    QTest::qWait(150);
    // grab() renders the widget itself, so windows lying over it don't show. save() returns false
    // if the folder is missing or can't be written, and that fails the test.
    QVERIFY(sheet->grab().save(screenshotFolder() + u"/cloud-"_s + name + (dark ? u"-dark.png"_s : u"-light.png"_s)));
}

} // namespace

// Each project sheet filled from the fake service, in both appearances.
class CloudSheetScreenshotTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;

private slots:
    void initTestCase() { QVERIFY(m_cloud.start()); }

    void sheets_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void sheets()
    {
        QFETCH(bool, dark);
        // Applied before the first sheet is built, so that all sheets of the pass are created
        // under the same appearance.
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        m_cloud.reset();
        // A reference into the project list, so it is taken after the reset and holds only while
        // that list isn't resized or replaced. The deployments at the end are added through it
        // too.
        FakeCloudModel::Project& demo = m_cloud.fake.model().projects.first();
        demo.checkpoints.append({u"cp2"_s, u"Before the redesign"_s, u"2026-01-03T10:00:00Z"_s,
                                 {{u"a"_s, u"a"_s}, {u"b"_s, u"b"_s}, {u"c"_s, u"c"_s}}});
        demo.checkpoints.append({u"cp1"_s, u"First draft"_s, u"2026-01-02T03:04:05Z"_s, {{u"a"_s, u"a"_s}}});
        // Set before the sheet opens, because the sheet sends its call on opening, without a
        // click. The text mixes a heading, bold, a list and inline code to exercise the Markdown
        // rendering.
        m_cloud.fake.setToolResult(
            u"check_vulnerabilities"_s,
            SheetCloud::result(u"## Dependencies\n\n**2 packages** need attention:\n\n- `lodash` 4.17.15: "
                               u"prototype pollution (high)\n- `minimist` 1.2.0: update to 1.2.6\n\nRun `npm audit fix`."_s));

        QPointer<ToolOutputSheet> output = new ToolOutputSheet(*m_cloud.client, u"Dependency check"_s,
                                                               CloudTools::checkVulnerabilities(u"p1"_s));
        output->present();
        QTRY_VERIFY_WITH_TIMEOUT(output->output(), EventWait::defaultTimeoutMs);
        save(output, u"dependency-check"_s, dark);
        // Each sheet is deleted before the next one is made, so no two of them compete for the
        // focus.
        delete output;

        QPointer<CheckpointsSheet> checkpoints = new CheckpointsSheet(*m_cloud.client, u"p1"_s, [] {});
        // The spy is connected before present(), which starts the loading; one made afterwards
        // could miss the signal.
        QSignalSpy listed(checkpoints.data(), &CheckpointsSheet::settled);
        checkpoints->present();
        QVERIFY(listed.wait(EventWait::defaultTimeoutMs));
        // Only the message is set here; no checkpoint of that name is created by this step.
        checkpoints->setStatus(u"Checkpoint “Before the redesign” created."_s);
        checkpoints->nameField()->setText(u"Nightly"_s);
        save(checkpoints, u"checkpoints"_s, dark);
        delete checkpoints;

        QPointer<FileHistorySheet> history = new FileHistorySheet(*m_cloud.client, u"p1"_s, u"index.html"_s, [](QString) {});
        QSignalSpy historyListed(history.data(), &FileHistorySheet::listChanged);
        history->present();
        QVERIFY(historyListed.wait(EventWait::defaultTimeoutMs));
        history->versionField()->setText(u"2"_s);
        // Made after the list has loaded, so it records just the preview that the click below asks
        // for.
        QSignalSpy shown(history.data(), &FileHistorySheet::previewSettled);
        history->showButton()->click();
        QVERIFY(shown.wait(EventWait::defaultTimeoutMs));
        save(history, u"file-history"_s, dark);
        delete history;

        QPointer<SearchSheet> search = new SearchSheet(*m_cloud.client, u"p1"_s, [](QString) {});
        search->present();
        search->queryField()->setText(u"h"_s);
        QSignalSpy searched(search.data(), &SearchSheet::searched);
        search->searchButton()->click();
        QVERIFY(searched.wait(EventWait::defaultTimeoutMs));
        save(search, u"search"_s, dark);
        delete search;

        QPointer<CloudAgentSheet> agent = new CloudAgentSheet(*m_cloud.client, u"p1"_s, [] {});
        agent->present();
        agent->messageField()->setPlainText(u"Add a footer with the year"_s);
        // Serves both runs: the second wait() needs a new signal and isn't satisfied by the one
        // from the first run.
        QSignalSpy ran(agent.data(), &CloudAgentSheet::finished);
        agent->actionButton()->click();
        QVERIFY(ran.wait(EventWait::defaultTimeoutMs));
        save(agent, u"agent"_s, dark);
        // Has to come after the first agent picture, or that run would fail as well. Nothing is
        // typed in between, so the second run uses whatever the field holds by then.
        m_cloud.fake.setToolResult(u"run_agent"_s, SheetCloud::failure(u"Out of credits: the run needs 40 more."_s));
        agent->actionButton()->click();
        QVERIFY(ran.wait(EventWait::defaultTimeoutMs));
        save(agent, u"agent-failed"_s, dark);
        delete agent;

        // A new sheet, because a failed search keeps the earlier hits and the old one would show
        // them under the error.
        QPointer<SearchSheet> failedSearch = new SearchSheet(*m_cloud.client, u"p1"_s, [](QString) {});
        failedSearch->present();
        failedSearch->queryField()->setText(u"footer"_s);
        // Stays in force for the rest of the pass, so the picture of a successful search must be
        // taken earlier.
        m_cloud.fake.setToolResult(u"search_files"_s, SheetCloud::failure(u"Search is down for maintenance."_s));
        QSignalSpy failedSearched(failedSearch.data(), &SearchSheet::searched);
        failedSearch->searchButton()->click();
        QVERIFY(failedSearched.wait(EventWait::defaultTimeoutMs));
        save(failedSearch, u"search-failed"_s, dark);
        delete failedSearch;

        QPointer<CommentsSheet> comments = new CommentsSheet(*m_cloud.client, u"p1"_s, u"app.js"_s);
        QSignalSpy commentsListed(comments.data(), &CommentsSheet::settled);
        comments->present();
        QVERIFY(commentsListed.wait(EventWait::defaultTimeoutMs));
        comments->lineField()->setText(u"1"_s);
        comments->bodyField()->setText(u"Drop this log before release"_s);
        save(comments, u"comments"_s, dark);
        delete comments;

        QPointer<EnvVarsSheet> env = new EnvVarsSheet(*m_cloud.client, u"p1"_s);
        QSignalSpy envListed(env.data(), &EnvVarsSheet::settled);
        env->present();
        QVERIFY(envListed.wait(EventWait::defaultTimeoutMs));
        // Changing the environment loads the list again, so the same spy is waited on a second
        // time. The fields are filled only after that, when no load is under way that might
        // disturb them.
        env->setEnvironment(u"production"_s);
        QVERIFY(envListed.wait(EventWait::defaultTimeoutMs));
        env->keyField()->setText(u"STRIPE_KEY"_s);
        env->valueField()->setText(u"sk_live_123"_s);
        // click() toggles the box, so the outcome depends on its starting state. Unlike
        // setChecked(), it also emits clicked.
        env->secretBox()->click();
        save(env, u"env-vars"_s, dark);
        delete env;

        // Added just before their sheet opens and newest first, 12:00 ahead of 11:00. One status
        // is in upper case and the other in lower case, so the picture covers both spellings.
        demo.deployments.append({u"preview"_s, u"BUILD_ERROR"_s, u"2026-01-01T12:00:00Z"_s, QString()});
        demo.deployments.append({u"preview"_s, u"queued"_s, u"2026-01-01T11:00:00Z"_s, u"https://q.fake-cloud.test"_s});
        QPointer<DeploymentsSheet> deployments = new DeploymentsSheet(*m_cloud.client, u"p1"_s);
        QSignalSpy deploymentsListed(deployments.data(), &DeploymentsSheet::loaded);
        deployments->present();
        QVERIFY(deploymentsListed.wait(EventWait::defaultTimeoutMs));
        save(deployments, u"deployments"_s, dark);
        delete deployments;
    }
};

QM_TEST(CloudSheetScreenshotTest)
#include "sheetscreenshots.moc"
