/*
 * Measures chat rows and compares the answer with the geometry the rows get when laid out or
 * drawn. The row tests build a ChatItemView from a ChatItem, ask heightForWidth for its height,
 * then show, resize, render or update the row and compare again. Tool rows keep their content in a
 * card that has to be open before it counts, so the tests open it before measuring. Some tests let
 * a column layout place the row, while others set its geometry by hand to control when the width
 * changes.
 */
#include "TestRegistry.h"

#include "RowFixtures.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/ToolCard.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/RichTextLabel.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Makes ChatItem known as a metatype, so the data tables can hold it as a column and QFETCH can
// read it back.
Q_DECLARE_METATYPE(ChatItem)

namespace {

// A missing payload leaves the card only the detail text to show. A missing output is not the same
// as an empty one: the tables use both.
ChatItem tool(std::optional<ToolPayload> payload, const QString& name, std::optional<QString> output)
{
    ChatItem item = RowFixtures::item(ChatItem::Kind::tool, name);
    item.detail = u"src/features/chat/a/long/path/to/some/file.cpp"_s;
    item.payload = std::move(payload);
    item.output = std::move(output);
    return item;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table
// from which its namesake fetches its arguments.
class HeightsTest : public QObject {
    Q_OBJECT

private slots:
    // Only tool rows may set "open", because the test then uses the row's card without checking it
    // for null.
    void heightForWidthMatchesLayout_data()
    {
        QTest::addColumn<ChatItem>("item");
        QTest::addColumn<bool>("open");
        // Adjacent literals are joined before the prefix and suffix apply, so both halves form one
        // QString.
        const QString para = u"A paragraph that is long enough to wrap at the narrower of the two widths we try, "
                             "and then some more words. "_s;
        QTest::newRow("user") << RowFixtures::item(ChatItem::Kind::user, para + u"\n\nsecond"_s) << false;
        QTest::newRow("assistant") << RowFixtures::item(ChatItem::Kind::assistant,
                                                        u"# Title\n\n"_s + para + u"\n\n- one\n- two\n\n```cpp\nint x;\n```\n"_s)
                                   << false;
        QTest::newRow("notice") << RowFixtures::item(ChatItem::Kind::notice, para) << false;
        QTest::newRow("error") << RowFixtures::item(ChatItem::Kind::error, para + para) << false;
        QTest::newRow("summary") << RowFixtures::item(ChatItem::Kind::summary, u"12s · 3 turns"_s) << false;
        QTest::newRow("tool closed") << tool(ToolPayload::Command{u"ls"_s}, u"Bash"_s, std::nullopt) << false;
        QTest::newRow("command open") << tool(ToolPayload::Command{u"make all"_s}, u"Bash"_s, para.repeated(20))
                                      << true;
        // The first edit keeps a line and replaces one line by two; the second has no old text, so
        // it only adds.
        QTest::newRow("edit open") << tool(ToolPayload::Edit{u"a.c"_s, {TextEdit{u"a\nb"_s, u"a\nc\nd"_s},
                                                                      TextEdit{{}, u"x"_s}}},
                                           u"Edit"_s, u"ok"_s)
                                   << true;
        QTest::newRow("write open") << tool(ToolPayload::Write{u"w.txt"_s, u"line\n"_s.repeated(100)}, u"Write"_s,
                                            para)
                                    << true;
        // The first entry wraps, so the height of the list depends on the width.
        QTest::newRow("todos") << tool(ToolPayload::Todos{{TodoItem{para, u"completed"_s}, TodoItem{u"b"_s, u"x"_s}}},
                                       u"TodoWrite"_s, std::nullopt)
                               << true;
        QTest::newRow("files open") << tool(ToolPayload::Files{{u"a.txt"_s, u"b/c.txt"_s}}, u"apply_patch"_s, u""_s)
                                    << true;
        QTest::newRow("detail open") << tool(std::nullopt, u"Read"_s, para) << true;
    }

    // The height a row reports before it was ever shown is the height it gets in a
    // column at that width, and nothing inside it is cut.
    void heightForWidthMatchesLayout()
    {
        QFETCH(ChatItem, item);
        QFETCH(bool, open);
        // Each width gets a new row, so nothing remembered from 360 can help the measurement at
        // 760.
        for (const int width : {360, 760}) {
            auto* row = new ChatItemView(item, AgentKind::claude, true, nullptr);
            // toggle() flips the state, so a card that opened by itself must be left alone or it
            // would close.
            if (open && !row->toolCard()->isOpen())
                row->toolCard()->toggle();
            // Taken while the row has no parent and was never shown; this is the value the
            // laid-out row must match below.
            const int reported = row->heightForWidth(width);

            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            // The layout gives the parentless row to the window, which deletes it at the end of
            // each pass.
            column->addWidget(row);
            // The stretch takes the spare height of the 3000 pixel window; without it the row
            // could be stretched beyond its own height.
            column->addStretch(1);
            window.resize(width, 3000);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Lets pending layout requests run, so the geometry read below is final.
            QCoreApplication::processEvents();

            // The width comes first, since the heights can only be compared if the column really
            // gave the row the measured width.
            QCOMPARE(row->width(), width);
            QCOMPARE(row->height(), reported);
            QCOMPARE(row->heightForWidth(width), reported);
            for (RichTextLabel* label : row->findChildren<RichTextLabel*>()) {
                // A label inside a scroll area sits in its viewport, hence the grandparent. Such a
                // label may be cut on purpose, so it is skipped along with hidden and non-wrapping
                // ones.
                if (!label->isVisible() || !label->wrapping() || qobject_cast<QAbstractScrollArea*>(label->parentWidget()->parentWidget()))
                    continue;
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(label->toPlainText().left(40)));
                // The label's bottom edge in row coordinates: a label 40 high placed at y 12 ends
                // at 52, so the row must be at least 52 high.
                QVERIFY(label->mapTo(row, QPoint(0, label->height())).y() <= row->height());
            }
        }
    }

    // A shown answer narrowed to a width its texts wrap at keeps its blocks apart, each as
    // tall as its text at that width, as the transcript does when the window narrows.
    void aNarrowedAnswerKeepsItsBlocksApart()
    {
        const QString para = u"The redirect now carries the page, and the handler returns there once signed in. "_s;
        const ChatItem item = RowFixtures::item(ChatItem::Kind::assistant,
                                                para + u"\n\n- "_s + para + u"\n- two\n\n"_s + para);
        QWidget window;
        auto* row = new ChatItemView(item, AgentKind::claude, true, nullptr, &window);
        // No layout manages the row, so its height must be set together with its width, here and
        // when it is narrowed.
        row->setGeometry(0, 0, 900, row->heightForWidth(900));
        window.resize(900, 1200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // The row is already visible at 900 when it shrinks, so blocks that kept their old heights
        // would now overlap or cut their text.
        row->setGeometry(0, 0, 360, row->heightForWidth(360));
        QCoreApplication::processEvents();
        const MarkdownView* markdown = row->markdownView();
        // QRect::bottom() is the last row of pixels inside, so 1 is added to step past it: a block
        // at top 0 with height 40 has bottom 39, and the next starts at 40 plus the spacing.
        for (int i = 0; i < markdown->count(); ++i) {
            const QWidget* block = markdown->blockView(i);
            if (i + 1 < markdown->count())
                QCOMPARE(markdown->blockView(i + 1)->geometry().top(), block->geometry().bottom() + 1 + MarkdownView::spacing);
        }
        for (RichTextLabel* label : row->findChildren<RichTextLabel*>())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->toPlainText().left(30)));
    }

    // A new answer is measured at the width the transcript gives it and then drawn there:
    // each of its texts is laid out once, at that width, however deep it sits.
    void anAnswerLaysEachTextOutOnce()
    {
        const QString para = u"A paragraph that is long enough to wrap at the narrower of the two widths we try, "
                             "and then some more words. "_s;
        const ChatItem item = RowFixtures::item(
            ChatItem::Kind::assistant, u"# Title\n\n"_s + para + u"\n\n- one\n- two, "_s + para
                                           + u"\n  - nested\n\n1. first\n2. second\n\n- [x] done\n\n> "_s + para
                                           + u"\n\n```cpp\nint x;\n```\n"_s);
        for (const int width : {360, 760}) {
            ChatItemView row(item, AgentKind::claude, true, nullptr);
            // QSignalSpy cannot be copied, so the list holds it through a shared pointer.
            QList<std::pair<RichTextLabel*, std::shared_ptr<QSignalSpy>>> spies;
            for (RichTextLabel* label : row.findChildren<RichTextLabel*>()) {
                // The spies are attached after construction and before the first measurement, so
                // they count only what measuring and drawing cause. The layout's update signal
                // serves as the sign of one layout.
                if (label->wrapping())
                    spies.append({label, std::make_shared<QSignalSpy>(label->document()->documentLayout(),
                                                                      &QAbstractTextDocumentLayout::update)});
            }
            // Keeps the loop below from passing because too few labels were found.
            QVERIFY(spies.size() >= 8);
            // Measure, resize, then draw: a second layout in either later step would raise a count
            // to 2 and fail the test.
            const int height = row.heightForWidth(width);
            row.resize(width, height);
            QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
            row.render(&image);
            for (const auto& [label, spy] : std::as_const(spies))
                QVERIFY2(spy->count() == 1, qPrintable(u"%1 layouts of \"%2\""_s.arg(spy->count()).arg(
                                                label->toPlainText().left(30))));
        }
    }

    void anUpdateReportsItsNewHeightAtOnce_data()
    {
        QTest::addColumn<ChatItem>("before");
        QTest::addColumn<ChatItem>("after");
        QTest::addColumn<bool>("shown");
        // Each line is 42 characters with its newline, so left(200) below keeps four whole lines
        // and 32 characters of a fifth.
        const QString output = u"test 1 passed in 3 ms (suite core/parser)\n"_s.repeated(40);
        ChatItem running = tool(ToolPayload::Command{u"npm test"_s}, u"Bash"_s, std::nullopt);
        ChatItem done = running;
        done.output = output;
        ChatItem shorter = done;
        shorter.output = output.left(200);
        ChatItem reading = tool(std::nullopt, u"Read"_s, std::nullopt);
        ChatItem read = reading;
        read.output = output;
        // Starts from the finished item and takes its output away, so the row has to give back
        // height it already used.
        ChatItem failed = done;
        failed.failed = true;
        failed.output = std::nullopt;
        ChatItem answer = RowFixtures::item(ChatItem::Kind::assistant, u"Looking"_s);
        ChatItem answered = answer;
        answered.text = u"Looking at the tests:\n\n"_s + output + u"\n```sh\nnpm test\n```\n"_s;
        ChatItem notice = RowFixtures::item(ChatItem::Kind::notice, u"Stopped."_s);
        ChatItem longNotice = notice;
        longNotice.text = output;
        // Every pair runs both ways, and the suffix keeps the row names distinct.
        for (const bool shown : {false, true}) {
            const char* where = shown ? ", shown" : ", never shown";
            QTest::addRow("answer grows%s", where) << answer << answered << shown;
            QTest::addRow("answer shrinks%s", where) << answered << answer << shown;
            QTest::addRow("notice grows%s", where) << notice << longNotice << shown;
            QTest::addRow("command output arrives%s", where) << running << done << shown;
            QTest::addRow("command output shrinks%s", where) << done << shorter << shown;
            QTest::addRow("command output goes%s", where) << done << failed << shown;
            QTest::addRow("tool output arrives%s", where) << reading << read << shown;
        }
    }

    // The transcript measures a row right after handing it its new item, without waiting
    // for the event loop: that height is the one a fresh row of the new item has.
    void anUpdateReportsItsNewHeightAtOnce()
    {
        QFETCH(ChatItem, before);
        QFETCH(ChatItem, after);
        QFETCH(bool, shown);
        constexpr int width = 600;
        ChatItemView fresh(after, AgentKind::claude, true, nullptr);
        // Only tool rows have a card; for answers and notices toolCard() is null. Opening it here
        // makes the expected height that of an open card.
        if (fresh.toolCard() && !fresh.toolCard()->isOpen())
            fresh.toolCard()->toggle();
        const int expected = fresh.heightForWidth(width);

        QWidget window;
        window.resize(width, 2000);
        auto* row = new ChatItemView(before, AgentKind::claude, true, nullptr, &window);
        if (row->toolCard() && !row->toolCard()->isOpen())
            row->toolCard()->toggle();
        // Measures the old item first, so a height remembered from it would show up as a wrong
        // answer after the update.
        row->setGeometry(0, 0, width, row->heightForWidth(width));
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
        }
        // The update must also leave the card open, because the expected height was taken from an
        // open one.
        row->setItem(after, AgentKind::claude, true);
        QCOMPARE(row->heightForWidth(width), expected);
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file.
QM_TEST(HeightsTest)
#include "heights.moc"
