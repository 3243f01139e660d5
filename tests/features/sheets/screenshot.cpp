/*
 * Saves pictures of the three sheets, once in dark and once in light mode. The new-workspace sheet
 * is taken three times from one instance as its source changes: branch form, pull requests with
 * one picked, and issues with an error. Each picture waits for the sheet's data first, since it
 * would otherwise show a loading state. The images are not compared with anything; a test fails
 * only if a sheet does not get ready or a file cannot be written.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "SheetFixture.h"

#include "features/sheets/CloneSheet.h"
#include "features/sheets/NewWorkspaceSheet.h"
#include "features/sheets/RepoSettingsSheet.h"
#include "shared/theme/AppearanceMode.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A failed QVERIFY leaves only this helper: the failure is recorded, but the caller goes on. The
// mode becomes part of the file name, so "clone" in dark mode is saved as clone-dark.png.
void save(QWidget* sheet, const QString& name, bool dark)
{
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // Gives the exposed window some time to finish layout and painting before it is grabbed.
    QTest::qWait(150);
    QVERIFY(sheet->grab().save(screenshotFolder() + u'/' + name + (dark ? u"-dark.png"_s : u"-light.png"_s)));
}

} // namespace

// Each sheet as the user first meets it, and the new-workspace sheet with a list.
class SheetScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GitFixture::configureHome(); }

    void sheets_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void sheets()
    {
        QFETCH(bool, dark);
        // Applied before any sheet is built, so the whole row is drawn in one appearance.
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        RepoFixture::Setup s = RepoFixture::make();
        FakeGh path;
        path.replyFile(u"pr-list"_s, u"pr-list.json"_s);
        // Status 1 with text on the error output puts the issue list into its error state for the
        // third picture.
        path.replyFile(u"issue-list"_s, QString(), 1, "gh: To use GitHub CLI, please run: gh auth login\n");
        AppStore store;
        Repo repo = s.repo;
        // Fills the script fields so that the settings picture shows them in use.
        repo.runScript = u"npm run dev"_s;
        repo.extraActions = u"Tests: npm test\nLint: npm run lint"_s;

        QPointer<NewWorkspaceSheet> branch = new NewWorkspaceSheet(store, repo);
        branch->present();
        QTRY_VERIFY_WITH_TIMEOUT(branch->branchesLoaded(), EventWait::defaultTimeoutMs);
        save(branch, u"new-workspace-branch"_s, dark);
        branch->setSource(NewWorkspaceSheet::Source::pr);
        QTRY_VERIFY_WITH_TIMEOUT(!branch->isLoadingItems(), EventWait::defaultTimeoutMs);
        // Number 7 is an entry of the canned pull-request list, so the picture shows a selected
        // row.
        branch->pick(7);
        save(branch, u"new-workspace-pr"_s, dark);
        branch->setSource(NewWorkspaceSheet::Source::issue);
        QTRY_VERIFY_WITH_TIMEOUT(!branch->isLoadingItems(), EventWait::defaultTimeoutMs);
        save(branch, u"new-workspace-issue-error"_s, dark);
        // Deleted directly because nothing was started: the sheet is not asked to create or to
        // close.
        delete branch;

        QPointer<CloneSheet> clone = new CloneSheet(store);
        clone->present();
        // The address is only displayed. Without a press on the action nothing is cloned and no
        // network is used.
        clone->addressField()->setText(u"https://github.com/acme/widgets.git"_s);
        save(clone, u"clone"_s, dark);
        delete clone;

        QPointer<RepoSettingsSheet> settings = new RepoSettingsSheet(store, repo);
        settings->present();
        QTRY_VERIFY_WITH_TIMEOUT(settings->branchesLoaded(), EventWait::defaultTimeoutMs);
        save(settings, u"repo-settings"_s, dark);
        delete settings;
        // This key lives in the shared UserDefaults and would otherwise carry over into the next
        // row.
        UserDefaults::standard().remove(u"workspacesRoot"_s);
    }
};

QM_TEST(SheetScreenshotTest)
#include "screenshot.moc"
