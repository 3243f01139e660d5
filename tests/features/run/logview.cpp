#include "TestRegistry.h"

#include "StoreFixture.h"

#include "features/run/LogView.h"
#include "shared/text/Text.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString lines(int from, int count)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += u"line "_s + QString::number(i) + u'\n';
    return text;
}

// The view catches up with the store at most once per frame.
bool caughtUp(const LogView& view)
{
    return QTest::qWaitFor([&view] { return !view.isCatchingUp(); });
}

// Lines of 20 to 299 characters, the same ones in every run.
QStringList varied(int count, QString ending = u"\n"_s)
{
    QRandomGenerator random(7);
    QStringList reads;
    for (int i = 0; i < count; ++i) {
        QString line = u"%1 "_s.arg(i);
        const int words = random.bounded(3, 50);
        for (int w = 0; w < words; ++w)
            line += QString(random.bounded(1, 9), QChar(u'a' + w % 26)) + u' ';
        reads.append(line + ending);
    }
    return reads;
}

// A line of words that the view shows in blocks of its own.
QString longLine(int characters)
{
    QString line;
    for (int i = 0; line.size() < characters; ++i)
        line += u"word%1 "_s.arg(i);
    return line.trimmed();
}

// Where a click lands on the character after the '|' in the first of these words.
QPoint pointAt(const LogView& view, const QString& marked)
{
    const qsizetype mark = marked.indexOf(u'|');
    QTextCursor cursor = view.document()->find(QString(marked).remove(mark, 1));
    cursor.setPosition(cursor.selectionStart() + int(mark));
    const QRect caret = view.cursorRect(cursor);
    return QPoint(caret.left() + view.fontMetrics().horizontalAdvance(view.document()->characterAt(cursor.position())) / 3,
                  caret.center().y());
}

bool atEnd(const LogView& view)
{
    const QScrollBar* bar = view.verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

} // namespace

// The log as the store changes it: appended line by line, replaced whole.
class LogViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStore> store;
    QUuid id = QUuid::createUuid();

private slots:
    void init()
    {
        StoreFixture::reset();
        store = std::make_unique<AppStore>();
    }

    void anEmptyLogSaysHowToStart()
    {
        LogView view(*store, id);
        QCOMPARE(view.toPlainText(), QString());
        QCOMPARE(view.placeholderText(), u"Press Run to start."_s);
        QVERIFY(view.isReadOnly());
    }

    void appendsAddOneBlockPerLine()
    {
        store->setRunLog(id, u"$ make\n"_s);
        LogView view(*store, id);
        const QTextDocument* document = view.document();
        QTextBlock first = document->firstBlock();
        for (int i = 0; i < 3; ++i)
            store->appendRunLog(id, lines(i, 1));
        QVERIFY(caughtUp(view));
        QCOMPARE(view.toPlainText(), store->runLog(id));
        // "$ make", three lines and the empty block after the last line break.
        QCOMPARE(document->blockCount(), 5);
        // Appending leaves the blocks already there alone.
        QCOMPARE(document->firstBlock(), first);
        QCOMPARE(document->findBlockByNumber(3).text(), u"line 2"_s);
    }

    void aReplacedLogIsSetWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a new run") << u"run"_s;
        QTest::newRow("a failed start") << u"failure"_s;
        QTest::newRow("the store's cut") << u"cut"_s;
    }

    void aReplacedLogIsSetWhole()
    {
        QFETCH(QString, how);
        store->setRunLog(id, u"$ old\n"_s + lines(0, 3));
        LogView view(*store, id);
        if (how == u"run"_s) {
            // Longer than what is shown, but not an extension of it.
            store->setRunLog(id, u"$ new command that is longer than the old log was\n"_s);
        } else if (how == u"failure"_s) {
            store->setRunLog(id, u"Couldn't start the run script: no"_s);
        } else {
            const QString line = QString(999, u'x') + u'\n';
            // Up to the line that passes the limit, so the view's last change is the cut.
            const quint64 resets = store->runLogResets(id);
            while (store->runLogResets(id) == resets)
                store->appendRunLog(id, line);
            QCOMPARE(store->runLog(id).size(), AppStore::runLogKept);
        }
        QVERIFY(caughtUp(view));
        QCOMPARE(view.toPlainText(), store->runLog(id));
        // And later lines append to the new text.
        store->appendRunLog(id, u"after\n"_s);
        QVERIFY(caughtUp(view));
        QCOMPARE(view.toPlainText(), store->runLog(id));
    }

    void followsTheEndAfterAChangeNotWhenShown()
    {
        store->setRunLog(id, lines(0, 200));
        LogView view(*store, id);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.verticalScrollBar()->maximum() > 0);
        QCOMPARE(view.verticalScrollBar()->value(), 0);

        store->appendRunLog(id, lines(200, 1));
        QVERIFY(caughtUp(view));
        QVERIFY(atEnd(view));
        // Scrolled up by the user, the next line brings the end back.
        view.verticalScrollBar()->setValue(0);
        store->appendRunLog(id, lines(201, 1));
        QVERIFY(caughtUp(view));
        QVERIFY(atEnd(view));
        store->setRunLog(id, lines(0, 150));
        QVERIFY(caughtUp(view));
        QVERIFY(atEnd(view));
    }

    void anotherWorkspacesLogIsNotShown()
    {
        LogView view(*store, id);
        store->setRunLog(QUuid::createUuid(), u"elsewhere\n"_s);
        QVERIFY(!view.isCatchingUp());
        QCoreApplication::processEvents();
        QCOMPARE(view.toPlainText(), QString());
    }

    // A server that writes a line per read: each line is its own event-loop turn, and the
    // view still changes and paints no more than once per frame that passed.
    void aLinePerTurnIsShownOncePerFrame()
    {
        store->setRunLog(id, u"$ serve\n"_s);
        LogView view(*store, id);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();

        int changes = 0;
        connect(view.document(), &QTextDocument::contentsChange, &view, [&changes] { ++changes; });
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        view.viewport()->installEventFilter(&counter);

        constexpr int turns = 500;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < turns; ++i) {
            store->appendRunLog(id, lines(i, 1));
            QCoreApplication::processEvents();
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY(caughtUp(view));
        QCoreApplication::processEvents();
        QCOMPARE(view.toPlainText(), store->runLog(id));
        // A coarse timer may fire a little early; one more for the catch-up after the loop.
        const qint64 frames = elapsed / (LogView::catchUpMs - 1) + 2;
        QVERIFY2(changes <= frames, qPrintable(u"%1 changes in %2 ms"_s.arg(changes).arg(elapsed)));
        QVERIFY2(counter.paints <= frames + 1, qPrintable(u"%1 paints in %2 ms"_s.arg(counter.paints).arg(elapsed)));
        QVERIFY(atEnd(view));
    }

    // Lines and cuts within one turn reach the document as one change at its end and one
    // removal at its top: the lines already shown that the cut keeps are never set again.
    void aBurstIsOneChangeAndACutDropsTheTop()
    {
        const QString line = QString(999, u'x') + u'\n';
        store->setRunLog(id, u"$ serve\n"_s);
        while (store->runLog(id).size() + line.size() <= AppStore::runLogLimit)
            store->appendRunLog(id, line);
        QCOMPARE(store->runLogResets(id), 1u);
        LogView view(*store, id);
        // Marks the last line shown before the burst.
        QTextBlock last = view.document()->lastBlock().previous();
        last.setUserData(new QTextBlockUserData);
        const qsizetype lastFrom = store->runLog(id).size() - line.size();

        int changes = 0;
        connect(view.document(), &QTextDocument::contentsChange, &view, [&changes] { ++changes; });
        const quint64 resets = store->runLogResets(id);
        // The first line of the burst passes the limit.
        store->appendRunLog(id, line);
        for (int i = 0; i < 20; ++i)
            store->appendRunLog(id, lines(i, 1));
        QCOMPARE(store->runLogResets(id), resets + 1);
        QCOMPARE(changes, 0);
        QVERIFY(caughtUp(view));
        QCOMPARE(changes, 2);
        QCOMPARE(view.toPlainText(), store->runLog(id));
        const qsizetype dropped = store->runLogCuts(id).dropped;
        const QTextBlock marked = view.document()->findBlock(int(lastFrom - dropped));
        QVERIFY(marked.userData());
        QCOMPARE(view.document()->lastBlock().previous().text(), u"line 19"_s);

        // A new run is set whole, however long.
        store->setRunLog(id, store->runLog(id) + u"more\n"_s);
        QVERIFY(caughtUp(view));
        QCOMPARE(view.toPlainText(), store->runLog(id));
        QVERIFY(!view.document()->findBlock(int(lastFrom - dropped)).userData());
    }

    // Whatever the pattern of reads and however the store's cuts fall into them, the view
    // shows, and copies, exactly the kept log, in blocks a screen's layout can afford.
    void showsExactlyTheKeptLog_data()
    {
        QTest::addColumn<QStringList>("reads");
        // The view catches up after this many reads.
        QTest::addColumn<int>("every");
        QTest::newRow("a line per read") << varied(3000) << 97;
        QStringList batches;
        const QStringList lines = varied(3000);
        for (int i = 0; i < lines.size(); i += 40)
            batches.append(lines.mid(i, 40).join(QString()));
        QTest::newRow("batches") << batches << 3;
        // Pieces of lines with and without blanks: cuts fall within lines and their blocks.
        QStringList pieces;
        for (int i = 0; i < 120; ++i)
            pieces.append(i % 3 == 0 ? QString(7001, u'x') + u'\n' : QString(2000, u'y') + u' ' + QString(3001, u'z'));
        QTest::newRow("cuts within lines") << pieces << 4;
        const QString longest = varied(2500, u" "_s).join(QString()) + u'\n';
        QTest::newRow("a line longer than the log keeps")
            << (varied(50) + QStringList{longest, u"after\n"_s, longest} + varied(50)) << 1;
        // Carriage returns end lines of their own, their pair one break even across reads.
        QStringList returns;
        const QStringList crLfLines = varied(2000, u"\r\n"_s);
        for (int i = 0; i < crLfLines.size(); ++i) {
            returns.append(crLfLines.at(i));
            if (i % 5 == 1)
                returns.append({u"progress %1%\r"_s.arg(i), u"\n"_s});
            if (i % 5 == 2)
                returns.append(u"\n"_s);
            if (i % 10 == 3)
                returns.append(u"progress %1%\r"_s.arg(i));
        }
        QTest::newRow("carriage returns") << returns << 61;
        // A long line of pairs and marks without a blank is never split inside a character.
        const QString characters = QString(u"e\u0301\U0001F600\U0001F1EB\U0001F1F7"_s).repeated(30000) + u'\n';
        QTest::newRow("characters of several units") << QStringList(5, characters) << 1;
    }

    void showsExactlyTheKeptLog()
    {
        QFETCH(QStringList, reads);
        QFETCH(int, every);
        store->setRunLog(id, u"$ serve\n"_s);
        LogView view(*store, id);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const quint64 replaced = store->runLogResets(id) - store->runLogCuts(id).count;
        for (int i = 0; i < reads.size(); ++i) {
            const QString& read = reads.at(i);
            if (read.size() > AppStore::runLogLimit)
                store->appendLongRunLog(id, read, Text::suffix(read, AppStore::runLogKept));
            else
                store->appendRunLog(id, read);
            if (i % every != every - 1 && i != reads.size() - 1)
                continue;
            QVERIFY(caughtUp(view));
            QCOMPARE(view.shownText(), store->runLog(id));
        }
        QVERIFY(store->runLogCuts(id).count >= 2);
        // Where no line needs more than one block, a block a line, "\r\n" one break.
        const QString log = store->runLog(id);
        const QStringList shownLines = QString(log).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
        if (std::all_of(shownLines.cbegin(), shownLines.cend(), [](const QString& l) { return l.size() <= LogView::blockChars; }))
            QCOMPARE(view.document()->blockCount(), shownLines.size());
        QCOMPARE(store->runLogResets(id) - store->runLogCuts(id).count, replaced);
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            QVERIFY(text.size() <= LogView::blockChars);
            QVERIFY(text.isEmpty() || (!text.front().isLowSurrogate() && !text.front().isMark()));
        }
        view.selectAll();
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), store->runLog(id));
        QVERIFY(atEnd(view));
    }

    // A double click selects the log's word under the pointer and a third click its line,
    // whatever number of blocks shows them, and a drag or a shift click after a third click
    // goes by log lines.
    void clicksSelectTheLogsWordsAndLines_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("clicked");
        // Where the pointer goes after the clicks: dragged there, or with "shift+" clicked there.
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("selected");
        const QString split = longLine(10000);
        QTest::newRow("a line of one block")
            << u"first\nshort line\nlast\n"_s << 3 << u"sh|ort"_s << QString() << u"short line\n"_s;
        QTest::newRow("a line of three blocks")
            << u"first\n"_s + split + u"\nlast\n"_s << 3 << u"wo|rd700 "_s << QString() << split + u'\n';
        QTest::newRow("the last line, without a break")
            << u"first\n"_s + split << 3 << u"wo|rd700 "_s << QString() << split;
        QTest::newRow("after a carriage return") << u"50%\r"_s + split + u"\r\nlast\n"_s << 3 << u"wo|rd700 "_s
                                                 << QString() << split + u"\r\n"_s;
        QTest::newRow("dragged down a line") << u"first\n"_s + split + u"\nnext\nlast\n"_s << 3 << u"wo|rd1200 "_s
                                             << u"ne|xt"_s << split + u"\nnext\n"_s;
        QTest::newRow("dragged up into the end of a split line") << u"first\n"_s + split + u"\nnext\nlast\n"_s << 3
                                                                 << u"ne|xt"_s << u"wo|rd1200 "_s
                                                                 << split + u"\nnext\n"_s;
        QTest::newRow("shift-clicked on the next line") << u"first\n"_s + split + u"\nnext\nlast\n"_s << 3
                                                        << u"wo|rd1200 "_s << u"shift+ne|xt"_s << split + u"\nnext\n"_s;
        // Without a blank the first block ends after 4,096 characters, within "t0682".
        QString tokens;
        for (int i = 0; tokens.size() < 9000; ++i)
            tokens += u"t%1,"_s.arg(i, 4, 10, QChar(u'0'));
        const QString tokenLog = u"first\n"_s + tokens + u"\nlast\n"_s;
        QTest::newRow("a word of one block") << tokenLog << 2 << u"t06|81,"_s << QString() << u"t0681"_s;
        QTest::newRow("a word's part before a block's end") << tokenLog << 2 << u"1,t0|68"_s << QString() << u"t0682"_s;
        QTest::newRow("a word's part after a block's start") << tokenLog << 2 << u"|2,t0683"_s << QString() << u"t0682"_s;
    }

    void clicksSelectTheLogsWordsAndLines()
    {
        QFETCH(QString, log);
        QFETCH(int, clicks);
        QFETCH(QString, clicked);
        QFETCH(QString, then);
        QFETCH(QString, selected);
        store->setRunLog(id, log);
        LogView view(*store, id);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTextCursor shown = view.document()->find(QString(clicked).remove(u'|'));
        view.setTextCursor(shown);
        view.centerCursor();

        const QPoint at = pointAt(view, clicked);
        QVERIFY(view.viewport()->rect().contains(at));
        const int top = view.verticalScrollBar()->value();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        if (clicks == 3)
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        // The pointer's place stays where it was, though the line ends far below it.
        QCOMPARE(view.verticalScrollBar()->value(), top);
        QPoint release = at;
        const bool shiftClick = then.startsWith(u"shift+"_s);
        if (!then.isEmpty()) {
            // Near enough that the view need not scroll while dragging.
            release = pointAt(view, shiftClick ? then.sliced(6) : then);
            QVERIFY(view.viewport()->rect().contains(release));
            if (!shiftClick)
                QTest::mouseMove(view.viewport(), release);
        }
        if (clicks == 3)
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, shiftClick ? at : release);
        if (shiftClick)
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, release);
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);
    }

    // The caret passes a character at each step, also where one block of a line ends and
    // the next begins.
    void arrowsStepOverTheJoinOfBlocks_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("moving") << Qt::KeyboardModifiers();
        QTest::newRow("selecting") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void arrowsStepOverTheJoinOfBlocks()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        const QString unbroken(9000, u'x');
        const QString log = u"first\n"_s + unbroken + u"\nlast\n"_s;
        store->setRunLog(id, log);
        LogView view(*store, id);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        // Two characters before the end of the first block.
        const QTextBlock first = view.document()->findBlock(int(log.indexOf(unbroken)));
        QVERIFY(first.next().isValid() && first.length() - 1 < unbroken.size());
        QTextCursor cursor(first);
        cursor.setPosition(first.position() + first.length() - 3);
        view.setTextCursor(cursor);
        const int start = text->cursorPosition();
        for (int i = 1; i <= 4; ++i) {
            QTest::keyClick(&view, Qt::Key_Right, modifiers);
            QCOMPARE(text->cursorPosition(), start + i);
        }
        if (modifiers & Qt::ShiftModifier) {
            view.copy();
            QCOMPARE(QGuiApplication::clipboard()->text(), u"xxxx"_s);
        }
        for (int i = 1; i <= 4; ++i) {
            QTest::keyClick(&view, Qt::Key_Left, modifiers);
            QCOMPARE(text->cursorPosition(), start + 4 - i);
        }
    }

    // A screen reader reads the log itself: offsets count its characters, a paragraph is a
    // line of the log however many blocks show it, and a word is not cut where a block ends.
    void aScreenReaderReadsTheLogsOwnText()
    {
        const QString split = longLine(10000);
        const QString unbroken(9000, u'x');
        const QString log = u"$ serve\r\n10%\r20%\r\n"_s + split + u"\nnext\n"_s + unbroken + u"\r\nlast"_s;
        store->setRunLog(id, log);
        LogView view(*store, id);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.document()->blockCount() > 10);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(iface);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), log.size());
        QCOMPARE(text->text(0, text->characterCount()), log);
        QCOMPARE(iface->text(QAccessible::Value), log);
        QVERIFY(iface->state().readOnly);
        // Any range, whichever block or break its ends fall in.
        for (int from = 0; from < log.size(); from += 97) {
            for (int to : {from, from + 1, from + 2, from + 4099, int(log.size())}) {
                to = std::min(to, int(log.size()));
                QCOMPARE(text->text(from, to), log.mid(from, to - from));
            }
        }

        int start = -1;
        int end = -1;
        const int inSplit = int(log.indexOf(u"word700 "_s));
        QCOMPARE(text->textAtOffset(inSplit, QAccessible::ParagraphBoundary, &start, &end), split + u'\n');
        QCOMPARE(start, log.indexOf(split));
        QCOMPARE(text->textAfterOffset(1, QAccessible::ParagraphBoundary, &start, &end), u"10%\r"_s);
        QCOMPARE(text->textBeforeOffset(int(log.indexOf(u"next"_s)), QAccessible::ParagraphBoundary, &start, &end),
                 split + u'\n');
        QCOMPARE(text->textAfterOffset(inSplit, QAccessible::ParagraphBoundary, &start, &end), u"next\n"_s);
        QCOMPARE(text->textAtOffset(int(log.indexOf(unbroken)) + 5000, QAccessible::WordBoundary, &start, &end),
                 unbroken);
        QCOMPARE(text->textAtOffset(int(log.size()), QAccessible::ParagraphBoundary, &start, &end), u"last"_s);
        // One run of one font, whichever block holds the offset.
        QVERIFY(text->attributes(inSplit, &start, &end).contains(u"font-family:"_s));
        QCOMPARE(std::pair(start, end), std::pair(0, int(log.size())));

        // Lines on screen follow one another through the whole log.
        QString read;
        int lines = 0;
        for (int at = 0; at < log.size(); at = end, ++lines) {
            const QString line = text->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
            QCOMPARE(start, at);
            QVERIFY(end > at);
            read += line;
        }
        QCOMPARE(read, log);
        QVERIFY(lines > 20);

        // The caret and the selection, both ways.
        text->setSelection(0, inSplit, inSplit + 5000);
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), log.mid(inSplit, 5000));
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(inSplit, inSplit + 5000));
        QCOMPARE(text->cursorPosition(), inSplit + 5000);
        QTextCursor cursor = view.textCursor();
        cursor.movePosition(QTextCursor::End);
        view.setTextCursor(cursor);
        QCOMPARE(text->cursorPosition(), log.size());
        text->setCursorPosition(int(log.indexOf(u"next"_s)));
        QCOMPARE(view.textCursor().block().text(), u"next"_s);
        QCOMPARE(text->offsetAtPoint(view.viewport()->mapToGlobal(view.cursorRect().center())), log.indexOf(u"next"_s));
        QVERIFY(text->characterRect(int(log.indexOf(u"next"_s))).contains(view.viewport()->mapToGlobal(view.cursorRect().center() + QPoint(2, 0))));

        // Lines that come later are read too.
        store->appendRunLog(id, u"\nmore\n"_s);
        QVERIFY(caughtUp(view));
        QCOMPARE(text->text(0, text->characterCount()), store->runLog(id));
    }

    // The selection stays on the text it holds while lines come and the top is cut.
    void aSelectionOutlivesAppendsAndCuts()
    {
        store->setRunLog(id, u"$ serve\n"_s);
        const QString line = QString(999, u'x') + u'\n';
        while (store->runLog(id).size() + 2 * line.size() <= AppStore::runLogLimit)
            store->appendRunLog(id, line);
        store->appendRunLog(id, u"chosen line\n"_s);
        LogView view(*store, id);
        QTextCursor selection = view.document()->find(u"chosen"_s);
        QVERIFY(!selection.isNull());
        view.setTextCursor(selection);
        const quint64 cuts = store->runLogCuts(id).count;
        for (int i = 0; i < 10; ++i)
            store->appendRunLog(id, line);
        QCOMPARE(store->runLogCuts(id).count, cuts + 1);
        QVERIFY(caughtUp(view));
        QCOMPARE(view.shownText(), store->runLog(id));
        QCOMPARE(view.textCursor().selectedText(), u"chosen"_s);
    }
};

QM_TEST(LogViewTest)
#include "logview.moc"
