/*
 * Checks the project pane against the fake cloud service: listing and filtering files, reading
 * them, guarding unsaved edits, saving in order and switching to the preview. The tests that open
 * files set them on the service first, then build a store, an account and a pane. The pane asks
 * for its list by itself, so waitForFiles() comes before a file is chosen. Reads and saves finish
 * later, so tests wait for the state they expect, and hold() with release() keeps answers back to
 * make overlaps repeatable.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PaneFixture.h"

#include "shared/components/SegmentedControl.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/theme/AppearanceMode.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using CloudFixture::Account;
using namespace PaneFixture;

class CloudPaneTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        CloudFixture::service();
    }

    // One service is shared by the whole test program, so exact counts such as requested() == 2 or
    // calls() == 0 hold only from a fresh start.
    void init() { CloudFixture::service().reset(); }

    void listing_data()
    {
        QTest::addColumn<QJsonObject>("structured"); // empty: the fake's own list of its files
        QTest::addColumn<QStringList>("listed");
        // Upper case sorts before lower case, so B.txt comes before a/z.md. The last two names
        // tell code points from UTF-16 units: U+1F600 is stored as a surrogate pair starting with
        // 0xD83D, which is below 0xFF21, so comparing units would put it before U+FF21 instead of
        // after it.
        QTest::newRow("code point order")
            << QJsonObject() << QStringList{u"B.txt"_s, u"a/z.md"_s, u"b.txt"_s, u"\uFF21.txt"_s, u"\U0001F600.txt"_s};
        // The object must not be empty, or listing() would fall back to the fake's own files; a
        // count without a files list stands for none.
        QTest::newRow("no files") << QJsonObject{{u"count"_s, 0}} << QStringList();
        QTest::newRow("files not a list") << QJsonObject{{u"files"_s, u"a.txt"_s}} << QStringList();
        // Only the entry whose path is a string is kept. The numeric path, the object without a
        // path and the bare string are dropped, and they do not spoil the rest of the list.
        QTest::newRow("paths that are no text")
            << QJsonObject{{u"files"_s, QJsonArray{QJsonObject{{u"path"_s, 3}}, QJsonObject{{u"name"_s, u"x"_s}},
                                                    QJsonObject{{u"path"_s, u"ok.txt"_s}}, u"loose.txt"_s}}}
            << QStringList{u"ok.txt"_s};
    }
    void listing()
    {
        QFETCH(QJsonObject, structured);
        QFETCH(QStringList, listed);
        setFiles({{u"b.txt"_s, u"b"_s}, {u"B.txt"_s, u"B"_s}, {u"a/z.md"_s, u"z"_s},
                  {u"\U0001F600.txt"_s, u"smile"_s}, {u"\uFF21.txt"_s, u"A"_s}});
        if (!structured.isEmpty())
            CloudFixture::service().setToolResult(u"list_project_files"_s, result(u"files"_s, structured));
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        reload(view);
        // One request comes from the pane itself when it is built and one from reload().
        QCOMPARE(requested(u"list_project_files"_s), 2);
        QCOMPARE(view.files(), listed);
        QCOMPARE(view.fileList()->paths(), listed);
        // The store does not hold the project yet.
        QCOMPARE(view.windowTitle(), u"Quillmere"_s);
        QCOMPARE(view.body()->currentWidget(), view.emptyState());
    }

    // The filter looks at the whole path without regard to case, and never changes the
    // chosen file, even when it hides its row.
    void filter()
    {
        setFiles({{u"docs/readme.md"_s, u"# Read me\n"_s}, {u"docs/guide.md"_s, u"g"_s}, {u"src/main.js"_s, u"m"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(view, 3);
        open(view, u"docs/readme.md"_s);

        // The cases run in turn on one pane. "MAIN" hides the row of the open file, and the empty
        // filter at the end brings every row back.
        const QList<QPair<QString, QStringList>> cases{
            {u"READ"_s, {u"docs/readme.md"_s}},
            {u"docs"_s, {u"docs/guide.md"_s, u"docs/readme.md"_s}},
            {u"MAIN"_s, {u"src/main.js"_s}},
            {QString(), {u"docs/guide.md"_s, u"docs/readme.md"_s, u"src/main.js"_s}},
        };
        for (const auto& [filter, listed] : cases) {
            view.filterField()->setText(filter);
            QCOMPARE(view.fileList()->paths(), listed);
            QCOMPARE(view.selected(), std::optional<QString>(u"docs/readme.md"_s));
            QCOMPARE(view.editor()->text(), u"# Read me\n"_s);
        }
        // Once its row is back, the open file has to be the list's current row again.
        QCOMPARE(view.fileList()->currentIndex(), view.fileList()->indexOf(u"docs/readme.md"_s));
    }

    // Two reads on their way: only the newest for the current choice lands, in whichever
    // order they answer.
    void overlappingReads_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::newRow("newer first") << true;
        QTest::newRow("older first") << false;
    }
    void overlappingReads()
    {
        QFETCH(bool, reverse);
        setFiles({{u"A.txt"_s, u"alpha"_s}, {u"B.txt"_s, u"beta"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(view, 2);
        FakeCloud& cloud = CloudFixture::service();
        // Held before both choices, so neither read can finish before the other has been sent.
        cloud.hold();
        view.select(u"A.txt"_s);
        view.select(u"B.txt"_s);
        QTRY_COMPARE_WITH_TIMEOUT(cloud.heldCount(), 2, EventWait::defaultTimeoutMs);
        QVERIFY(view.isLoadingFile());
        QVERIFY(!view.canSave());

        // A was asked for first, so index 0 is its read and index 1 is B's.
        cloud.releaseAt(reverse ? 1 : 0);
        // With the newer read first, B lands now and A's late answer must not replace it. In the
        // other order A's answer has to be dropped, which gives no state to wait for, so only the
        // pause below covers it.
        if (reverse)
            QTRY_COMPARE_WITH_TIMEOUT(view.openPath(), std::optional<QString>(u"B.txt"_s), EventWait::defaultTimeoutMs);
        QTest::qWait(100);
        cloud.release();
        QTRY_COMPARE_WITH_TIMEOUT(view.openPath(), std::optional<QString>(u"B.txt"_s), EventWait::defaultTimeoutMs);
        // Gives a stale answer time to do its damage before the final checks.
        QTest::qWait(200);
        QCOMPARE(view.openPath(), std::optional<QString>(u"B.txt"_s));
        QCOMPARE(view.selected(), std::optional<QString>(u"B.txt"_s));
        QCOMPARE(view.editor()->text(), u"beta"_s);
        QCOMPARE(view.content(), u"beta"_s);
        QVERIFY(!view.hasUnsavedChanges());
        QVERIFY(!view.isLoadingFile());
    }

    // A read that fails puts the choice back on the open file, which keeps its text; with
    // no file open, the empty state comes back rather than an empty editor.
    void failedRead()
    {
        setFiles({{u"A.txt"_s, u"alpha"_s}, {u"B.txt"_s, u"beta"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(view, 2);

        // Removed from the service after the pane has listed it: the row is still there to choose,
        // but reading it fails.
        demo().files.remove(u"B.txt"_s);
        view.select(u"B.txt"_s);
        QCOMPARE(answer(u"OK"_s), u"Quillmere"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!view.info(), EventWait::defaultTimeoutMs);
        QCOMPARE(view.selected(), std::nullopt);
        QCOMPARE(view.body()->currentWidget(), view.emptyState());

        open(view, u"A.txt"_s);
        const int reads = calls(u"read_project_file"_s);
        // Goes through the list this time, so its current row moves to B first and has to be put
        // back along with the selection.
        view.fileList()->setCurrentIndex(view.fileList()->indexOf(u"B.txt"_s));
        AlertBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = CloudFixture::openAlert()), EventWait::defaultTimeoutMs);
        QCOMPARE(box->informativeText(), u"File not found: B.txt"_s);
        QCOMPARE(view.info(), std::optional<QString>(u"File not found: B.txt"_s));
        QCOMPARE(view.selected(), std::optional<QString>(u"A.txt"_s));
        QCOMPARE(view.fileList()->currentIndex(), view.fileList()->indexOf(u"A.txt"_s));
        QCOMPARE(view.body()->currentWidget(), view.editor());
        QCOMPARE(view.editor()->text(), u"alpha"_s);
        QVERIFY(!view.isLoadingFile());
        box->buttonAt(0)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.info(), EventWait::defaultTimeoutMs);
        QTest::qWait(100);
        // Just one more read, the failed one: moving the row back to A must not read A again.
        QCOMPARE(calls(u"read_project_file"_s), reads + 1);
    }

    // With unsaved edits, another file asks first. Cancel keeps the file, its edits and the
    // list's choice, and reads nothing; Discard opens the other file. Save waits while it
    // loads, by button and by key.
    void discardOrKeep()
    {
        setFiles({{u"A.txt"_s, u"alpha"_s}, {u"B.txt"_s, u"beta"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        waitForFiles(view, 2);
        open(view, u"A.txt"_s);
        type(view, u"!"_s);
        QCOMPARE(view.content(), u"alpha!"_s);
        QVERIFY(view.editorHeader()->unsavedDot()->isVisible());
        QVERIFY(view.editorHeader()->saveButton()->isEnabled());
        const int reads = calls(u"read_project_file"_s);

        // The list's row moves before the question is asked, so Cancel has to move it back, which
        // the wait below allows for.
        view.fileList()->setCurrentIndex(view.fileList()->indexOf(u"B.txt"_s));
        QCOMPARE(answer(u"Cancel"_s), u"Discard unsaved changes?"_s);
        QTRY_COMPARE_WITH_TIMEOUT(view.fileList()->currentIndex(), view.fileList()->indexOf(u"A.txt"_s),
                                  EventWait::defaultTimeoutMs);
        QCOMPARE(view.selected(), std::optional<QString>(u"A.txt"_s));
        QCOMPARE(view.content(), u"alpha!"_s);
        QCOMPARE(view.editor()->text(), u"alpha!"_s);
        QTest::qWait(100);
        // Moving the row back is itself a change of row; it must not ask the question a second
        // time.
        QVERIFY(!CloudFixture::openAlert());
        QCOMPARE(calls(u"read_project_file"_s), reads);

        // Held so that B is still loading while both ways of saving are tried.
        CloudFixture::service().hold();
        view.fileList()->setCurrentIndex(view.fileList()->indexOf(u"B.txt"_s));
        QCOMPARE(answer(u"Discard"_s), u"Discard unsaved changes?"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.isLoadingFile(), EventWait::defaultTimeoutMs);
        QVERIFY(!view.editorHeader()->saveButton()->isEnabled());
        // The edits to A were just discarded and B has not arrived, so a save now could write the
        // wrong text. Neither the call nor the key may send anything.
        view.save();
        QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
        CloudFixture::service().release();
        QTRY_COMPARE_WITH_TIMEOUT(view.openPath(), std::optional<QString>(u"B.txt"_s), EventWait::defaultTimeoutMs);
        QCOMPARE(view.editor()->text(), u"beta"_s);
        QCOMPARE(calls(u"write_file"_s), 0);
        // The service keeps a list of contents for each file; a single "alpha" shows that no newer
        // one was added.
        QCOMPARE(demo().files.value(u"A.txt"_s), QStringList{u"alpha"_s});
    }

    // Saves go out one at a time in the order asked for; the dot and Save follow what
    // was written; the floating label shows while they run.
    void savesInOrder()
    {
        setFiles({{u"A.txt"_s, u"alpha"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        waitForFiles(view, 1);
        open(view, u"A.txt"_s);
        type(view, u" one"_s);
        // Keeps the first save unanswered while more is typed and a second save is asked for.
        CloudFixture::service().hold();
        QTest::keyClick(view.editor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(CloudFixture::service().heldCount(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(view.busy(), std::optional<QString>(u"Saving…"_s));
        QVERIFY(view.busyLabel()->isVisible());
        // Typing goes on during the save, and the new text differs from what is being written, so
        // Save has to be enabled again.
        type(view, u" two"_s);
        QVERIFY(view.editorHeader()->saveButton()->isEnabled());
        view.editorHeader()->saveButton()->click();
        QTest::qWait(200);
        // Still one held request: the second save waits inside the pane and has not been sent. The
        // first write is already recorded, since only its answer is held back.
        QCOMPARE(CloudFixture::service().heldCount(), 1);
        QCOMPARE(writes(u"A.txt"_s), QStringList{u"alpha one"_s});

        CloudFixture::service().release();
        QTRY_COMPARE_WITH_TIMEOUT(writes(u"A.txt"_s), (QStringList{u"alpha one"_s, u"alpha one two"_s}),
                                  EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!view.busy(), EventWait::defaultTimeoutMs);
        QCOMPARE(demo().files.value(u"A.txt"_s).last(), u"alpha one two"_s);
        // The saved text has to be that of the second write. Stopping at "alpha one" would leave
        // the file marked as changed.
        QCOMPARE(view.original(), u"alpha one two"_s);
        QVERIFY(!view.hasUnsavedChanges());
        QVERIFY(!view.editorHeader()->unsavedDot()->isVisible());
        QVERIFY(!view.editorHeader()->saveButton()->isEnabled());
        QVERIFY(!view.busyLabel()->isVisible());
    }

    // The switch shows for Markdown and web files by their lower-cased extension, and the
    // mode stays with the pane from one file to the next.
    void previewPicker()
    {
        // The upper-case endings check that case is ignored, and notes.txt is the one file here
        // without a preview.
        setFiles({{u"README.MD"_s, u"# Title\n"_s}, {u"notes.txt"_s, u"n"_s}, {u"doc.markdown"_s, u"*d*"_s},
                  {u"index.HTM"_s, u"<p>x</p>"_s}});
        AppStore store;
        Account account;
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        waitForFiles(view, 4);
        CloudEditorHeader* header = view.editorHeader();

        open(view, u"README.MD"_s);
        QVERIFY(header->picker()->isVisible());
        QCOMPARE(view.body()->currentWidget(), view.editor());
        header->previewButton()->click();
        QVERIFY(view.showPreview());
        QCOMPARE(view.body()->currentWidget()->objectName(), u"markdownPreview"_s);
        QCOMPARE(view.markdownPreview()->count(), 1);

        open(view, u"notes.txt"_s);
        QVERIFY(!header->picker()->isVisible());
        // The preview mode is still on, but a text file is shown in the editor regardless.
        QCOMPARE(view.body()->currentWidget(), view.editor());

        open(view, u"doc.markdown"_s);
        QVERIFY(header->picker()->isVisible());
        // Checked again without a click: the mode chosen for README.MD lasted through the text
        // file in between.
        QVERIFY(header->previewButton()->isChecked());
        QCOMPARE(view.body()->currentWidget()->objectName(), u"markdownPreview"_s);

        // Now the other way round: edit mode also has to carry over to the next file that has a
        // preview.
        header->editButton()->click();
        open(view, u"index.HTM"_s);
        QVERIFY(header->picker()->isVisible());
        QVERIFY(header->editButton()->isChecked());
        QCOMPARE(view.body()->currentWidget(), view.editor());
    }

    // A pane closed while its read is on its way takes the answer without harm.
    void closedDuringARead()
    {
        setFiles({{u"A.txt"_s, u"alpha"_s}});
        AppStore store;
        Account account;
        // On the heap, so that it can be deleted midway while the store and account it refers to
        // live on.
        auto* view = new CloudProjectView(store, account.cloud, account.client, u"p1"_s);
        waitForFiles(*view, 1);
        CloudFixture::service().hold();
        view->select(u"A.txt"_s);
        // Makes sure the read has reached the service; deleting the pane earlier might leave no
        // answer on its way.
        QTRY_COMPARE_WITH_TIMEOUT(CloudFixture::service().heldCount(), 1, EventWait::defaultTimeoutMs);
        delete view;
        CloudFixture::service().release();
        QTRY_COMPARE_WITH_TIMEOUT(CloudFixture::service().heldCount(), 0, EventWait::defaultTimeoutMs);
        // Lets the answer be handled after the pane is gone. Nothing is compared afterwards, so a
        // failure here would be a crash.
        QTest::qWait(200);
    }

    void projectRecord()
    {
        AppStore store;
        Account account;
        // Loaded before the pane is built, so its title is the project's name; listing() skips
        // this and sees "Quillmere".
        loadProjects(account);
        CloudProjectView view(store, account.cloud, account.client, u"p1"_s);
        QCOMPARE(view.windowTitle(), u"Demo"_s);
        QCOMPARE(view.editorHeader()->descriptionLabel()->text(), u"A small site"_s);
        QCOMPARE(CloudProjectView::rawValue(CloudProjectView::CloudSheet::env), u"env"_s);
        QCOMPARE(CloudProjectView::sheetFromRawValue(u"deployments"_s), CloudProjectView::CloudSheet::deployments);
        // Matching the raw value is case-sensitive, and an unknown one gives no sheet at all.
        QCOMPARE(CloudProjectView::sheetFromRawValue(u"Deployments"_s), std::nullopt);
    }
};

QM_TEST(CloudPaneTest)
#include "pane.moc"
