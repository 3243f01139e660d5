/*
 * Tests how the project pane opens its sheets and what their results do to it. A test builds a
 * pane on project p1, waits for its two files, presents a sheet, works its fields and buttons,
 * then checks the pane, the stores or the requests the service has seen. Sheets are found as
 * descendants of the pane and held in QPointers where a test must see them deleted. Answers are
 * held at the service where the order of events matters, and request counts are compared with a
 * baseline taken just before the step under test.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "features/cloud/sheets/CheckpointsSheet.h"
#include "features/cloud/sheets/CloudAgentSheet.h"
#include "features/cloud/sheets/CommentsSheet.h"
#include "features/cloud/sheets/FileHistorySheet.h"
#include "features/cloud/sheets/ProjectSettingsSheet.h"
#include "features/cloud/sheets/RowList.h"
#include "features/cloud/sheets/SearchSheet.h"
#include "features/cloud/sheets/ToolOutputSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

// The pane's sheet cases open their sheets, and the sheets' callbacks reach the pane.
class SheetRoutingTest : public QObject {
    Q_OBJECT

    template<typename T>
    static T* shown(QWidget& view)
    {
        T* sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = view.findChild<T*>()) && sheet->isVisible(); },
                             EventWait::defaultTimeoutMs))
            return nullptr;
        return sheet;
    }

private slots:
    void initTestCase() { CloudFixture::service(); }
    void init() { CloudFixture::service().reset(); }

    // Every case but the two that need a file or a record opens its sheet, which leaves
    // the pane's sheet set until it closes.
    void cases()
    {
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        waitForFiles(view, 2);

        view.presentSheet(CloudProjectView::CloudSheet::dependencies);
        auto* output = shown<ToolOutputSheet>(view);
        QVERIFY(output);
        QCOMPARE(output->titleLabel()->text(), u"Dependency check"_s);
        // The sheet is visible before its result is there, so the output is awaited separately.
        QTRY_VERIFY_WITH_TIMEOUT(output->output(), EventWait::defaultTimeoutMs);
        QCOMPARE(view.sheet(), CloudProjectView::CloudSheet::dependencies);
        QTest::keyClick(output, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view.sheet(), EventWait::defaultTimeoutMs);

        // No file chosen: no history; the store without the project: no settings.
        view.presentSheet(CloudProjectView::CloudSheet::history);
        // The project list was never loaded in this test, so the store doesn't know p1.
        // deletingLeavesThePane() calls loadProjects() first, and there the same case opens its
        // sheet.
        view.presentSheet(CloudProjectView::CloudSheet::settings);
        // Time for a sheet to appear if one were wrongly opened.
        QTest::qWait(100);
        QVERIFY(!view.findChild<FileHistorySheet*>());
        QVERIFY(!view.findChild<ProjectSettingsSheet*>());
        QVERIFY(!view.sheet());

        // Comments of the chosen file, or of all files.
        open(view, u"app.js"_s);
        view.presentSheet(CloudProjectView::CloudSheet::comments);
        auto* comments = shown<CommentsSheet>(view);
        QVERIFY(comments);
        QCOMPARE(comments->path(), u"app.js"_s);
        QTest::keyClick(comments, Qt::Key_Escape);
        // Waits for the widget itself to go, not just for the pane's state: the next
        // shown<CommentsSheet>() would otherwise return this closing sheet, whose path is still
        // app.js.
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<CommentsSheet*>(), EventWait::defaultTimeoutMs);
        // With no file chosen the sheet gets no path, which stands for the comments of all files.
        view.select(std::nullopt);
        view.presentSheet(CloudProjectView::CloudSheet::comments);
        comments = shown<CommentsSheet>(view);
        QVERIFY(comments);
        QVERIFY(!comments->path());
        QTest::keyClick(comments, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view.sheet(), EventWait::defaultTimeoutMs);
    }

    // A finished run reloads the list and the chosen file, also after its sheet closed.
    void agentRunReloads()
    {
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        waitForFiles(view, 2);
        open(view, u"app.js"_s);
        view.presentSheet(CloudProjectView::CloudSheet::agent);
        // A QPointer turns null when the sheet is deleted, which is how the test sees that Escape
        // closed it.
        QPointer<CloudAgentSheet> sheet = shown<CloudAgentSheet>(view);
        QVERIFY(sheet);
        sheet->messageField()->setPlainText(u"Log more"_s);
        // Set before the click so that the run is sure to be pending while the sheet closes. A
        // held count of 1 shows that the request has reached the service.
        CloudFixture::service().holdNext(u"run_agent"_s);
        sheet->actionButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(CloudFixture::service().heldCount(), 1, EventWait::defaultTimeoutMs);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QVERIFY(!view.sheet());
        // Both baselines are taken after the sheet has closed and before the release, so any
        // increase comes from the end of the run.
        const int lists = requested(u"list_project_files"_s);
        const int reads = requested(u"read_project_file"_s);
        // Adds a newer version of app.js, not more text to the old one. The pane must therefore
        // end up with this line alone.
        demo().files[u"app.js"_s].append(u"console.log('more');\n"_s);
        CloudFixture::service().release();
        QTRY_COMPARE_WITH_TIMEOUT(requested(u"read_project_file"_s), reads + 1, EventWait::defaultTimeoutMs);
        // Checked without a wait: by the time the file is read again, the list must have been
        // requested, and exactly once.
        QCOMPARE(requested(u"list_project_files"_s), lists + 1);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), u"console.log('more');\n"_s, EventWait::defaultTimeoutMs);
    }

    // The pane may go before the run ends: the run still finishes, and nothing breaks.
    void paneGoneBeforeTheRunEnds()
    {
        AppStore store;
        Account account;
        // On the heap so that the test can destroy the pane halfway, while the store and account
        // live on.
        auto view = std::make_unique<CloudProjectView>(store, account.cloud, account.client, u"p1"_s);
        view->show();
        waitForFiles(*view, 2);
        view->presentSheet(CloudProjectView::CloudSheet::agent);
        QPointer<CloudAgentSheet> sheet = shown<CloudAgentSheet>(*view);
        QVERIFY(sheet);
        sheet->messageField()->setPlainText(u"Log more"_s);
        CloudFixture::service().holdNext(u"run_agent"_s);
        sheet->actionButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(CloudFixture::service().heldCount(), 1, EventWait::defaultTimeoutMs);
        const int lists = requested(u"list_project_files"_s);
        // Destroys the sheet along with the pane, so the QPointer is null at once. The agent's
        // answer is still held at this point and will arrive with neither of them there.
        view.reset();
        QVERIFY(!sheet);
        CloudFixture::service().release();
        QTRY_COMPARE_WITH_TIMEOUT(calls(u"run_agent"_s), 1, EventWait::defaultTimeoutMs);
        // The call count shows that the run took place; the wait then leaves time for a reload,
        // which must not come, as no pane is left to want it.
        QTest::qWait(300);
        QCOMPARE(requested(u"list_project_files"_s), lists);
    }

    // A version from the history becomes unsaved text; nothing is written.
    void historyIntoTheEditor()
    {
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        waitForFiles(view, 2);
        open(view, u"index.html"_s);
        view.presentSheet(CloudProjectView::CloudSheet::history);
        QPointer<FileHistorySheet> sheet = shown<FileHistorySheet>(view);
        QVERIFY(sheet);
        QCOMPARE(sheet->path(), u"index.html"_s);
        sheet->versionField()->setText(u"1"_s);
        // Connected before the click so that the signal can't be missed. The version is loaded
        // after its preview has settled, as the load button takes what was previewed.
        QSignalSpy settled(sheet.data(), &FileHistorySheet::previewSettled);
        sheet->showButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        sheet->loadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Version 1's text is now in the editor and differs from the saved file, so the pane
        // counts it as an unsaved change. An empty write list shows that the service still has its
        // own text.
        QCOMPARE(view.content(), u"<h1>Hi</h1>\n"_s);
        QVERIFY(view.hasUnsavedChanges());
        QVERIFY(writes(u"index.html"_s).isEmpty());
    }

    // A hit chooses its file; the chosen one is not read again.
    void searchChoosesTheFile()
    {
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        waitForFiles(view, 2);
        view.presentSheet(CloudProjectView::CloudSheet::search);
        QPointer<SearchSheet> sheet = shown<SearchSheet>(view);
        QVERIFY(sheet);
        sheet->queryField()->setText(u"console"_s);
        // A spy belongs to one sheet, so the second search further down needs a new one. The rows
        // are there to click once the signal has come.
        QSignalSpy searched(sheet.data(), &SearchSheet::searched);
        sheet->searchButton()->click();
        QVERIFY(searched.wait(EventWait::defaultTimeoutMs));
        QTest::mouseClick(sheet->list()->rows().first(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // Waits for the load to finish as well as for the path to change, so that the baseline
        // below includes this first read.
        QTRY_VERIFY_WITH_TIMEOUT(view.openPath() == u"app.js"_s && !view.isLoadingFile(), EventWait::defaultTimeoutMs);
        const int reads = requested(u"read_project_file"_s);

        view.presentSheet(CloudProjectView::CloudSheet::search);
        sheet = shown<SearchSheet>(view);
        QVERIFY(sheet);
        sheet->queryField()->setText(u"console"_s);
        QSignalSpy again(sheet.data(), &SearchSheet::searched);
        sheet->searchButton()->click();
        QVERIFY(again.wait(EventWait::defaultTimeoutMs));
        QTest::mouseClick(sheet->list()->rows().first(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        // The hit is in the file that is already open, so nothing changes that could be waited
        // for; a second read would show up within this time.
        QTest::qWait(200);
        QCOMPARE(requested(u"read_project_file"_s), reads);
    }

    // Deleting the project in its settings leaves the pane without asking about edits.
    void deletingLeavesThePane()
    {
        AppStore store;
        Account account;
        // The settings sheet needs the project in the store, and the count at the end needs the
        // full list of three.
        loadProjects(account);
        // Chosen in the store so that the test can see the deletion clear it.
        store.setCloudSelection(u"p1"_s);
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        waitForFiles(view, 2);
        open(view, u"app.js"_s);
        type(view, u"// edited"_s);
        QVERIFY(view.hasUnsavedChanges());
        view.presentSheet(CloudProjectView::CloudSheet::settings);
        QPointer<ProjectSettingsSheet> sheet = shown<ProjectSettingsSheet>(view);
        QVERIFY(sheet);
        sheet->deleteButton()->click();
        AlertBox* question = nullptr;
        // The question is a child of the sheet, not of the pane, so it is looked up from there.
        QTRY_VERIFY_WITH_TIMEOUT((question = sheet->findChild<AlertBox*>()) && question->isVisible(),
                                 EventWait::defaultTimeoutMs);
        // The deletion is confirmed by typing the project's name, and p1 is called Demo; the first
        // button then carries it out.
        question->findChild<QLineEdit*>(u"confirmName"_s)->setText(u"Demo"_s);
        question->buttonAt(0)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QVERIFY(!store.cloudSelection());
        // The edit typed above is dropped with the project. No alert may be open, since there is
        // nothing left to save it to, and two of the three projects remain.
        QVERIFY(!view.hasUnsavedChanges());
        QVERIFY(!CloudFixture::openAlert());
        QCOMPARE(account.cloud.projects().size(), 2);
    }
};

QM_TEST(SheetRoutingTest)
#include "sheetrouting.moc"
