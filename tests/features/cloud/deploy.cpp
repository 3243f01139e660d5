/*
 * Checks what the project pane's toolbar starts: the deploy question and its report, when Deploy
 * is enabled, what the menu holds and which addresses get launched. Each test builds a store, an
 * account and a pane on the fake service, triggers actions and answers the alerts through
 * PaneFixture. Results are read from the service's records, the pane's state and the launches that
 * RecordingLauncher noted. Order matters: canned answers, project data and held requests are set
 * up before the pane acts on them.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"
#include "RecordingLauncher.h"

#include "features/cloud/CloudProjectToolbar.h"
#include "shared/theme/AppearanceMode.h"

#include <QLabel>
#include <QMenu>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

namespace {

// Separators become a dash, so the expected lists also fix how the entries are grouped.
QStringList menuTexts(CloudProjectToolbar* bar)
{
    QStringList texts;
    for (QAction* action : bar->moreMenu()->actions())
        texts.append(action->isSeparator() ? u"-"_s : action->text());
    return texts;
}

// Matches the whole text, including the single ellipsis character. Null means the entry is not
// offered, which pagesOnTheWeb() relies on.
QAction* menuItem(CloudProjectToolbar* bar, const QString& text)
{
    for (QAction* action : bar->moreMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class CloudDeployTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::light).apply();
        CloudFixture::service();
    }

    // Qt Test calls this before each test function and each data row. Expectations such as
    // "alpha!" build on this one file, and waitForFiles(view, 1) on there being just one.
    void init()
    {
        CloudFixture::service().reset();
        setFiles({{u"A.txt"_s, u"alpha"_s}});
    }

    void cancelSendsNothing()
    {
        // The pane is given references to the store and account, so they are declared before it
        // and outlive it.
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(view, 1);
        view.projectToolbar()->deployAction()->trigger();
        AlertBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = CloudFixture::openAlert()), EventWait::defaultTimeoutMs);
        // The store has not loaded the project: its name is not known.
        QCOMPARE(box->text(), u"Deploy this project to production?"_s);
        QCOMPARE(box->informativeText(),
                 u"Quillmere builds the project on Vercel and publishes it to its production URL."_s);
        // Copied before answer() presses a button, since the box may not outlast that. answer()
        // returns the text of the alert it found, so the comparison shows that Cancel went to this
        // same question.
        const QString question = box->text();
        QCOMPARE(answer(u"Cancel"_s), question);
        // A request that should not come cannot be waited for, so a stray one gets 200 ms to
        // arrive before the count.
        QTest::qWait(200);
        QCOMPARE(calls(u"deploy_project"_s), 0);
        QVERIFY(!view.busy());
    }

    // The report shows as written whatever the address; only a web address opens.
    void report_data()
    {
        QTest::addColumn<QJsonValue>("url");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("https") << QJsonValue(u"https://demo.example.app"_s) << u"Deployed."_s
                               << QStringList{u"https://demo.example.app"_s};
        QTest::newRow("javascript") << QJsonValue(u"javascript:alert(1)"_s) << u"<b>Deployed</b> &amp; live"_s
                                    << QStringList();
        QTest::newRow("file") << QJsonValue(u"file:///etc/passwd"_s) << u"Deployed."_s << QStringList();
        QTest::newRow("app scheme") << QJsonValue(u"quillmere://open?x=1"_s) << u"Deployed."_s << QStringList();
        // A url that is a number opens nothing, and the empty report still has to bring up the
        // alert.
        QTest::newRow("not text") << QJsonValue(42) << QString() << QStringList();
    }
    void report()
    {
        QFETCH(QJsonValue, url);
        QFETCH(QString, report);
        QFETCH(QStringList, opened);
        // The report goes into the text content and the address into the structured content, so
        // the two are checked apart. It has to be in place before the deploy asks.
        CloudFixture::service().setToolResult(u"deploy_project"_s, result(report, QJsonObject{{u"url"_s, url}}));
        RecordingLauncher launcher;
        AppStore store;
        Account account;
        // With the projects loaded first, the question can name "Demo"; cancelSendsNothing() skips
        // this step and gets the general wording.
        loadProjects(account);
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(view, 1);
        view.deploy();
        QCOMPARE(answer(u"Deploy"_s), u"Deploy Demo to production?"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.info().has_value(), EventWait::defaultTimeoutMs);
        AlertBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = CloudFixture::openAlert()), EventWait::defaultTimeoutMs);
        QCOMPARE(box->text(), u"Quillmere"_s);
        QCOMPARE(box->informativeText(), report);
        // Plain text format is what makes the report's <b> and &amp; appear as typed instead of as
        // bold text and an ampersand.
        for (QLabel* label : box->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // Counted from the service's request log, because this answer is canned and calls() looks
        // only at what the model recorded.
        QCOMPARE(requested(u"deploy_project"_s), 1);
        QStringList launched;
        for (const RecordingLauncher::Launch& launch : launcher.launches)
            launched += launch.arguments;
        QCOMPARE(launched, opened);
        box->buttonAt(0)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.info(), EventWait::defaultTimeoutMs);
        QVERIFY(!view.busy());
    }

    // Deploy waits while a save runs and is never offered for a shared project, which has
    // no settings either.
    void deployAvailability()
    {
        AppStore store;
        Account account;
        loadProjects(account);
        CloudProjectView own(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(own, 1);
        QVERIFY(own.projectToolbar()->deployAction()->isEnabled());
        open(own, u"A.txt"_s);
        // Gives save() a change to write.
        type(own, u"!"_s);
        // Holding the answer keeps the save running for as long as the checks below need it.
        CloudFixture::service().hold();
        own.save();
        // Checked without waiting: save() has to mark the pane busy before it returns, or Deploy
        // could be pressed in between.
        QCOMPARE(own.busy(), std::optional<QString>(u"Saving…"_s));
        QVERIFY(!own.projectToolbar()->deployAction()->isEnabled());
        CloudFixture::service().release();
        QTRY_VERIFY_WITH_TIMEOUT(!own.busy(), EventWait::defaultTimeoutMs);
        QVERIFY(own.projectToolbar()->deployAction()->isEnabled());
        QCOMPARE(menuTexts(own.projectToolbar()),
                 (QStringList{u"Environment Variables…"_s, u"Deployments…"_s, u"Checkpoints…"_s,
                              u"Dependency Check…"_s, u"All Comments…"_s, u"-"_s, u"Open in Quillmere on the Web"_s,
                              u"Open GitHub Repository"_s, u"Refresh Files"_s, u"-"_s, u"Project Settings…"_s}));

        CloudProjectView shared(store, account.cloud, account.client, u"p2"_s);
        QVERIFY(!shared.projectToolbar()->deployAction()->isEnabled());
        // Compared with the project above, this menu lacks the GitHub entry, the settings and the
        // separator before them.
        QCOMPARE(menuTexts(shared.projectToolbar()),
                 (QStringList{u"Environment Variables…"_s, u"Deployments…"_s, u"Checkpoints…"_s,
                              u"Dependency Check…"_s, u"All Comments…"_s, u"-"_s, u"Open in Quillmere on the Web"_s,
                              u"Refresh Files"_s}));
    }

    // The pages open through the launcher, and only web addresses do.
    void pagesOnTheWeb_data()
    {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QStringList>("opened");
        // Being offered and being opened are separate: the javascript address gets a menu entry,
        // yet triggering it launches nothing.
        QTest::newRow("github") << u"https://github.com/example/demo"_s << true
                                << QStringList{u"https://github.com/example/demo"_s};
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << true << QStringList();
        QTest::newRow("not an address") << u"::"_s << false << QStringList();
        QTest::newRow("none") << QString() << false << QStringList();
    }
    void pagesOnTheWeb()
    {
        QFETCH(QString, repo);
        QFETCH(bool, offered);
        QFETCH(QStringList, opened);
        // Set before loadProjects(), which fetches the record that the pane's menu is built from.
        demo().githubRepo = repo;
        RecordingLauncher launcher;
        AppStore store;
        Account account;
        loadProjects(account);
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        CloudProjectToolbar* bar = view.projectToolbar();
        QAction* github = menuItem(bar, u"Open GitHub Repository"_s);
        QCOMPARE(github != nullptr, offered);
        if (github)
            github->trigger();
        // Triggered in every row, so even where the repository opens nothing, one launch shows
        // that recording works.
        menuItem(bar, u"Open in Quillmere on the Web"_s)->trigger();
        QStringList launched;
        for (const RecordingLauncher::Launch& launch : launcher.launches)
            launched += launch.arguments;
        // Order counts too: the github row expects the repository's address first and the
        // project's page second.
        QCOMPARE(launched, opened + QStringList{CloudFixture::service().origin().toString() + u"/?project=p1"_s});
    }

    // All Comments asks about unsaved edits first, then closes the file and shows the
    // comments of the whole project.
    void allComments()
    {
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(view, 1);
        open(view, u"A.txt"_s);
        type(view, u"!"_s);
        QAction* item = menuItem(view.projectToolbar(), u"All Comments…"_s);
        item->trigger();
        QCOMPARE(answer(u"Cancel"_s), u"Discard unsaved changes?"_s);
        // Leaves time for a wrong close or sheet to show before checking that Cancel changed
        // nothing.
        QTest::qWait(100);
        QCOMPARE(view.selected(), std::optional<QString>(u"A.txt"_s));
        QCOMPARE(view.content(), u"alpha!"_s);
        QCOMPARE(view.sheet(), std::nullopt);

        // Looked up again, so the test does not depend on the menu keeping the same action
        // objects.
        menuItem(view.projectToolbar(), u"All Comments…"_s)->trigger();
        QCOMPARE(answer(u"Discard"_s), u"Discard unsaved changes?"_s);
        QTRY_COMPARE_WITH_TIMEOUT(view.sheet(), CloudProjectView::CloudSheet::comments, EventWait::defaultTimeoutMs);
        QCOMPARE(view.selected(), std::nullopt);
        QCOMPARE(view.content(), QString());
        QCOMPARE(view.body()->currentWidget(), view.emptyState());
    }
};

QM_TEST(CloudDeployTest)
#include "deploy.moc"
