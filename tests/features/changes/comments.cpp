/*
 * Drives the comment box of a diff with simulated mouse and keys, and follows a comment from the
 * hovered row into the store and on to the agent's message. makeCommentable gives a diff with
 * known row numbers, and Shown puts a ChangesView over it on screen, with hover and openBox taking
 * those numbers. Each test that uses Shown has to get past ready first, since there is no diff to
 * point at before that. Gate and gatedLoader hold back one file's diff, for the case where a box
 * is open while another file loads.
 */
#include "TestRegistry.h"

#include "ChangesFixture.h"
#include "EventWait.h"

#include "core/git/Git.h"
#include "features/changes/DiffCommentBox.h"
#include "features/changes/DiffTextView.h"
#include "features/changes/DiffToolbar.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace ChangesFixture;

namespace {

// Rows of code.txt's diff: 0 hunk, 1 " l1", 2 " l2", 3 "-l3", 4 " l4", 5 "-l5", 6 "+L5",
// 7 " l6", 8 the empty piece after the last line feed.
Setup makeCommentable()
{
    Setup s = make({{u"code.txt"_s, "l1\nl2\nl3\nl4\nl5\nl6\n"}});
    s.write(u"code.txt"_s, "l1\nl2\nl4\nL5\nl6\n");
    // Untracked, and sorted after code.txt, so code.txt is the file shown first.
    s.write(u"other.txt"_s, "o1\no2\n");
    return s;
}

// Holds the diff of one file until the test opens the gate.
class Gate : public QObject {
    Q_OBJECT
public:
    QString path;
    // Remembers the release, so a read that starts after it goes straight through instead of
    // waiting for a signal that has already been sent.
    bool open = false;
    void release()
    {
        // Set before the signal, so that a read started in response to it already finds the gate
        // open.
        open = true;
        emit opened();
    }
signals:
    void opened();
};

// The shared pointer is taken by value, so the gate lives as long as a read that waits on it.
QCoro::Task<QString> gatedDiff(std::shared_ptr<Gate> gate, QString dir, QString base, FileChange file)
{
    if (file.path == gate->path && !gate->open)
        co_await qCoro(gate.get(), &Gate::opened);
    // The read starts only once the gate is passed, so the diff shows the files as they are at the
    // release and not at the request.
    QCoro::Task<QString> reading = Git::diff(std::move(dir), std::move(base), std::move(file));
    co_return co_await std::move(reading);
}

ChangesLoader gatedLoader(const std::shared_ptr<Gate>& gate)
{
    // Starts from the real loader and replaces only the diff, so the list of files is never held
    // back.
    ChangesLoader loader = ChangesLoader::git();
    loader.diff = [gate](QString dir, QString base, FileChange file) {
        return gatedDiff(gate, std::move(dir), std::move(base), std::move(file));
    };
    return loader;
}

// Moves the pointer onto a row. Two points, as a move to where the pointer already is
// (left there by an earlier test) is no move.
void pointAt(DiffTextView* diff, int row)
{
    const QRect r = diff->rowRect(row);
    QTest::mouseMove(diff->viewport(), QPoint(r.center().x() + 7, r.center().y()));
    QTest::mouseMove(diff->viewport(), r.center());
}

// A view on screen with its first reload done.
struct Shown {
    // The view works on the store that s owns, so s must be declared first and outlive the Shown.
    explicit Shown(Setup& s, ChangesLoader loader = ChangesLoader::git())
        : view(*s.store, s.workspace.id, {}, std::move(loader))
    {
        view.resize(640, 720);
        view.show();
    }
    // Call it once, right after building. The reload is waited for first, because the wait for the
    // window also runs the event loop and could let the reload end before anyone listens for its
    // signal.
    bool ready() { return reloaded(view) && QTest::qWaitForWindowExposed(&view); }

    DiffTextView* diff() const { return view.diffView(); }
    QWidget* viewport() const { return view.diffView()->viewport(); }

    void hover(int row) const { pointAt(diff(), row); }
    // Points at the row and clicks its comment button.
    void openBox(int row) const
    {
        // The button appears only on the hovered row, so a click without this move would find
        // none.
        hover(row);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, diff()->commentButtonRect(row).center());
    }

    ChangesView view;
};

} // namespace

class CommentsTest : public QObject {
    Q_OBJECT

private slots:
    void aCommentCarriesTheLineNumberOfItsRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("line");
        QTest::newRow("removed: old number") << 3 << qint64(3);
        QTest::newRow("added: new number") << 6 << qint64(4);
        QTest::newRow("context: new number") << 4 << qint64(3);
    }

    void aCommentCarriesTheLineNumberOfItsRow()
    {
        QFETCH(int, row);
        QFETCH(qint64, line);
        Setup s = makeCommentable();
        Shown shown(s);
        QVERIFY(shown.ready());
        QCOMPARE(shown.view.shownPath(), u"code.txt"_s);
        DiffTextView* diff = shown.diff();
        QVERIFY(shown.view.toolbar()->hint()->isVisible());
        QCOMPARE(shown.view.toolbar()->hint()->text(), u"Hover a line to comment"_s);

        shown.hover(row);
        QCOMPARE(diff->hoveredRow(), row);
        QVERIFY(diff->showsCommentButton(row));
        shown.openBox(row);
        QCOMPARE(diff->commentingRow(), row);
        DiffCommentBox* box = diff->commentBox();
        QVERIFY(box->isVisible());
        QCOMPARE(box->field()->placeholderText(), u"Comment for the agent on line "_s + QString::number(line));
        QVERIFY(box->field()->hasFocus());
        // The box sits under its row and pushes the later rows down.
        QCOMPARE(box->geometry().top(), diff->rowRect(row).bottom() + 1);
        QCOMPARE(diff->rowRect(row + 1).top(), box->geometry().bottom() + 1);

        QVERIFY(!box->addButton()->isEnabled());
        // The spaces around the words are typed on purpose; the stored text is expected without
        // them.
        QTest::keyClicks(box->field(), u"  fix this  "_s);
        QVERIFY(box->addButton()->isEnabled());
        QTest::keyClick(box->field(), Qt::Key_Return);

        const QList<DiffComment> comments = s.store->diffComments(s.workspace.id);
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments[0].path, u"code.txt"_s);
        QCOMPARE(comments[0].line, line);
        QCOMPARE(comments[0].text, u"fix this"_s);
        QVERIFY(!diff->commentingRow());
        QVERIFY(!box->isVisible());
        // Adding a comment clears its text, whereas cancelling keeps it.
        QCOMPARE(diff->commentText(), QString());
        QCOMPARE(diff->rowRect(row + 1).top(), diff->rowRect(row).bottom() + 1);

        DiffToolbar* toolbar = shown.view.toolbar();
        QVERIFY(toolbar->commentsButton()->isVisible());
        QCOMPARE(toolbar->commentsButton()->text(), u"1 comment"_s);
        QVERIFY(toolbar->sendButton()->isVisible());
        QVERIFY(!toolbar->hint()->isVisible());
    }

    void theButtonShowsOnlyWhereACommentCanGo()
    {
        Setup s = makeCommentable();
        Shown shown(s);
        QVERIFY(shown.ready());
        shown.hover(0);
        QCOMPARE(shown.diff()->hoveredRow(), 0);
        QVERIFY(!shown.diff()->showsCommentButton(0));
        // Clicks where the button would be, to prove that the row takes no comment, and not merely
        // that the button is not drawn.
        QTest::mouseClick(shown.viewport(), Qt::LeftButton, {}, shown.diff()->commentButtonRect(0).center());
        QVERIFY(!shown.diff()->commentingRow());

        // The split layout has no buttons; the open box waits for the unified one.
        shown.openBox(3);
        QTest::keyClicks(shown.diff()->commentBox()->field(), u"half"_s);
        shown.view.setSplit(true);
        QVERIFY(!shown.diff()->commentBox()->isVisible());
        shown.hover(3);
        QVERIFY(!shown.diff()->showsCommentButton(3));
        shown.view.setSplit(false);
        QVERIFY(shown.diff()->commentBox()->isVisible());
        QCOMPARE(shown.diff()->commentText(), u"half"_s);
    }

    void withoutAnActionNoRowOffersAComment()
    {
        DiffTextView plain;
        // Row 2 is "-b", a line that would take a comment inside a ChangesView. Here the text view
        // stands alone and nothing has given it something to do with one.
        plain.setDiff(u"@@ -1 +1 @@\n a\n-b\n+c\n"_s);
        plain.resize(400, 300);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        pointAt(&plain, 2);
        QCOMPARE(plain.hoveredRow(), 2);
        QVERIFY(!plain.showsCommentButton(2));
        QTest::mouseClick(plain.viewport(), Qt::LeftButton, {}, plain.commentButtonRect(2).center());
        QVERIFY(!plain.commentingRow());
    }

    void blankCommentsAreNotAddedAndCancelKeepsTheText()
    {
        Setup s = makeCommentable();
        Shown shown(s);
        QVERIFY(shown.ready());
        DiffTextView* diff = shown.diff();
        // Made by the first comment that opens.
        QVERIFY(!diff->commentBox());

        shown.openBox(6);
        // The box is made once and then reused, so this pointer stays good for the later openings.
        DiffCommentBox* box = diff->commentBox();
        QTest::keyClicks(box->field(), u"   "_s);
        QVERIFY(!box->addButton()->isEnabled());
        // Return must respect the same rule as the disabled button: blanks add nothing and leave
        // the box open on its row.
        QTest::keyClick(box->field(), Qt::Key_Return);
        QCOMPARE(diff->commentingRow(), 6);
        QVERIFY(s.store->diffComments(s.workspace.id).isEmpty());

        // Removes the blanks, so that the text kept after Cancel is exactly "draft".
        box->field()->clear();
        QTest::keyClicks(box->field(), u"draft"_s);
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        QVERIFY(!diff->commentingRow());
        QVERIFY(!box->isVisible());
        QCOMPARE(diff->commentText(), u"draft"_s);

        // The button opens the box afresh; Escape closes it as Cancel does.
        shown.openBox(6);
        // The text kept by Cancel is not brought back; a click on the button starts empty even on
        // the same row.
        QCOMPARE(diff->commentText(), QString());
        QTest::keyClicks(box->field(), u"again"_s);
        QTest::keyClick(box->field(), Qt::Key_Escape);
        QVERIFY(!diff->commentingRow());
        QVERIFY(s.store->diffComments(s.workspace.id).isEmpty());
    }

    void commentsOnTwoFilesGoToTheAgentAsOneMessage()
    {
        Setup s = makeCommentable();
        const TurnFixture::Agent agent(s.dir->filePath(u"agent"_s));
        agent.steps({u"exit 0"_s});
        Shown shown(s);
        QVERIFY(shown.ready());

        shown.openBox(3);
        QTest::keyClicks(shown.diff()->commentBox()->field(), u"fix this"_s);
        QTest::keyClick(shown.diff()->commentBox()->field(), Qt::Key_Return);

        QSignalSpy diffShown(&shown.view, &ChangesView::diffShown);
        shown.view.select(u"other.txt"_s);
        QVERIFY(diffShown.wait(EventWait::defaultTimeoutMs));
        // Row 0 is the hunk header, so row 1 is the first line of the new file, o1.
        shown.openBox(1);
        QTest::keyClicks(shown.diff()->commentBox()->field(), u"and this & that"_s);
        QTest::mouseClick(shown.diff()->commentBox()->addButton(), Qt::LeftButton);

        DiffToolbar* toolbar = shown.view.toolbar();
        QCOMPARE(toolbar->commentsButton()->text(), u"2 comments"_s);
        QStringList items;
        for (QAction* a : toolbar->commentsMenu()->actions())
            items << (a->isSeparator() ? u"--"_s : a->text());
        // An ampersand in a comment is not a mnemonic.
        QCOMPARE(items, (QStringList{u"code.txt:3 \u2014 fix this"_s, u"other.txt:1 \u2014 and this && that"_s, u"--"_s,
                                     u"Discard Comments"_s}));

        QTest::mouseClick(toolbar->sendButton(), Qt::LeftButton);
        // The comments leave the store within the click, before the agent has run, which is why
        // only the check on the agent has to wait.
        QVERIFY(s.store->diffComments(s.workspace.id).isEmpty());
        QVERIFY(toolbar->hint()->isVisible());
        QVERIFY(!toolbar->sendButton()->isVisible());
        // Both conditions are needed: the call count alone could be right while the turn is still
        // running.
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 1 && !s.store->isRunning(s.workspace.id),
                                 EventWait::defaultTimeoutMs);
        // The message is the last argument of the first call. It has a single ampersand, since the
        // doubled one belongs to the menu's text only.
        QCOMPARE(agent.args(1).last(), u"Please address these review comments on the changes:\n"
                                       "- code.txt:3 \u2014 fix this\n"
                                       "- other.txt:1 \u2014 and this & that"_s);
        QCOMPARE(s.store->transcript(s.workspace.id).first().text, agent.args(1).last());

        // Discard empties the list without sending.
        shown.openBox(1);
        QTest::keyClicks(shown.diff()->commentBox()->field(), u"never sent"_s);
        QTest::keyClick(shown.diff()->commentBox()->field(), Qt::Key_Return);
        // Discard Comments is the last entry, after the comments and the separator.
        toolbar->commentsMenu()->actions().constLast()->trigger();
        QVERIFY(s.store->diffComments(s.workspace.id).isEmpty());
        QVERIFY(toolbar->hint()->isVisible());
    }

    // While the next file's diff loads, the old one stays on screen: a comment written
    // there is about the old file, and the box closes when the new diff arrives.
    void theBoxBelongsToTheDiffOnScreen()
    {
        Setup s = makeCommentable();
        const auto gate = std::make_shared<Gate>();
        // Only this file waits, so the first reload can end with code.txt on screen.
        gate->path = u"other.txt"_s;
        Shown shown(s, gatedLoader(gate));
        QVERIFY(shown.ready());
        DiffTextView* diff = shown.diff();

        shown.openBox(3);
        QTest::keyClicks(diff->commentBox()->field(), u"old file"_s);
        shown.view.select(u"other.txt"_s);
        // The selection has moved on, but the gate still holds the diff of other.txt, so the old
        // rows and the open box remain.
        QCOMPARE(shown.view.shownPath(), u"code.txt"_s);
        QCOMPARE(diff->commentingRow(), 3);
        QTest::keyClick(diff->commentBox()->field(), Qt::Key_Return);
        const QList<DiffComment> comments = s.store->diffComments(s.workspace.id);
        QCOMPARE(comments.size(), 1);
        // The path comes from the diff on screen; taking it from the selection would file the
        // comment under other.txt.
        QCOMPARE(comments[0].path, u"code.txt"_s);
        QCOMPARE(comments[0].line, 3);

        shown.openBox(6);
        QTest::keyClicks(diff->commentBox()->field(), u"draft"_s);
        // Made before the gate opens, so that the arrival of the new diff is not missed.
        QSignalSpy diffShown(&shown.view, &ChangesView::diffShown);
        gate->release();
        QVERIFY(diffShown.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(shown.view.shownPath(), u"other.txt"_s);
        QVERIFY(!diff->commentingRow());
        QVERIFY(!diff->commentBox()->isVisible());
        // A box closed by a new diff keeps its text, as it does after Cancel.
        QCOMPARE(diff->commentText(), u"draft"_s);
    }

    void aReloadKeepsTheBoxOnItsLineOrClosesIt()
    {
        Setup s = makeCommentable();
        Shown shown(s);
        QVERIFY(shown.ready());
        DiffTextView* diff = shown.diff();
        shown.openBox(6);
        QTest::keyClicks(diff->commentBox()->field(), u"keep me"_s);

        // A line changed above moves the row down; the box follows its line.
        s.write(u"code.txt"_s, "L1\nl2\nl4\nL5\nl6\n");
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(shown.view));
        const std::optional<int> row = diff->commentingRow();
        QVERIFY(row);
        QCOMPARE(diff->rows().at(*row).text, u"L5"_s);
        QCOMPARE(diff->rows().at(*row).newLine, u"4"_s);
        // The diff now runs hunk, -l1, +L1, l2, -l3, l4, -l5, +L5. Changing l1 turned one row into
        // two, so L5 went from row 6 to row 7 while its line number stayed 4.
        QCOMPARE(*row, 7);
        QVERIFY(diff->commentBox()->isVisible());
        QCOMPARE(diff->commentText(), u"keep me"_s);

        // A line whose number changed is another line.
        s.write(u"code.txt"_s, "l0\nL1\nl2\nl4\nL5\nl6\n");
        s.store->bumpChanges(s.workspace.id);
        QVERIFY(reloaded(shown.view));
        QVERIFY(!diff->commentingRow());
        QVERIFY(!diff->commentBox()->isVisible());
    }
};

QM_TEST(CommentsTest)
#include "comments.moc"
