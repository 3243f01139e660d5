#include "TestRegistry.h"

#include "RowFixtures.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/OutputScroll.h"
#include "features/chat/TerminalBlock.h"
#include "features/chat/ToolCard.h"
#include "features/chat/ToolCardHeader.h"
#include "shared/components/ElidedLabel.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/RichTextLabel.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The order matters to answer(), which finds the entity outside code by the link that follows it.
const QStringList markup{u"<b>x</b>"_s, u"<img src=x>"_s, u"&amp;"_s, u"<a href=\"file:///etc\">y</a>"_s};

QString all() { return markup.join(u' '); }

// Every plain label in the row is set to show text as it is.
void noAutoText(QWidget* row)
{
    // The search covers nested children too. A failed QCOMPARE leaves only this helper, so the
    // calling test carries on after the failure is recorded.
    for (QLabel* label : row->findChildren<QLabel*>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

} // namespace

class LiteralTextTest : public QObject {
    Q_OBJECT

private slots:
    void textRows_data()
    {
        // The kind travels as an int and is cast back in the test, so the enum needs no metatype
        // of its own.
        QTest::addColumn<int>("kind");
        QTest::newRow("user") << int(ChatItem::Kind::user);
        QTest::newRow("notice") << int(ChatItem::Kind::notice);
        QTest::newRow("error") << int(ChatItem::Kind::error);
    }

    void textRows()
    {
        QFETCH(int, kind);
        ChatItemView row(RowFixtures::item(ChatItem::Kind(kind), all()), AgentKind::claude, true, nullptr);
        QCOMPARE(row.textView()->toPlainText(), all());
        noAutoText(&row);
    }

    void summary()
    {
        ChatItemView row(RowFixtures::item(ChatItem::Kind::summary, all()), AgentKind::claude, false, nullptr);
        QCOMPARE(row.summaryLabel()->text(), u"Done \u00b7 "_s + all());
        noAutoText(&row);
        // With no text the label still keeps its prefix, including the trailing space.
        ChatItemView empty(RowFixtures::item(ChatItem::Kind::summary, {}), AgentKind::claude, false, nullptr);
        QCOMPARE(empty.summaryLabel()->text(), u"Done \u00b7 "_s);
    }

    // An answer's plain runs keep markup as text; nothing becomes an image or a link.
    // (Outside code, Markdown itself turns "&amp;" into "&"; inside code it stays.)
    void answer()
    {
        ChatItemView row(RowFixtures::item(ChatItem::Kind::assistant, u"Say "_s + all() + u" `&amp;`"_s),
                         AgentKind::claude, false, nullptr);
        auto* paragraph = qobject_cast<RichTextLabel*>(row.markdownView()->blockView(0));
        QVERIFY(paragraph);
        QString expected = u"Say "_s + all() + u" &amp;"_s;
        // Only the entity before the link changes, as Markdown decodes it. The one from the code
        // span ends the string, so the pattern does not match it and it stays "&amp;".
        expected.replace(u"&amp; <a"_s, u"& <a"_s);
        QCOMPARE(paragraph->toPlainText(), expected);
        QVERIFY(paragraph->linkAt(paragraph->pointForPosition(int(paragraph->toPlainText().indexOf(u'y'))))
                    .isEmpty());
        noAutoText(&row);
    }

    // A tool's name, summary, detail and output, and a command with its output.
    void tool()
    {
        ChatItem item = RowFixtures::item(ChatItem::Kind::tool, all());
        // Two lines of detail: the header's summary is expected to show one copy, the opened card
        // both.
        item.detail = all() + u"\n"_s + all();
        item.output = all();
        ChatItemView row(item, AgentKind::claude, false, nullptr);
        ToolCard* card = row.toolCard();
        QCOMPARE(card->header()->labelView()->text(), all());
        QCOMPARE(card->header()->summaryView()->text(), all());
        card->toggle();
        QCOMPARE(card->detailText()->toPlainText(), *item.detail);
        QCOMPARE(card->outputView()->label()->toPlainText(), all());
        noAutoText(&row);

        // The item keeps its name, detail and output, so only the payload turns it into a command
        // card. The "$ " is added by the terminal and is not part of the command.
        item.payload = ToolPayload::Command{all()};
        ChatItemView command(item, AgentKind::claude, false, nullptr);
        command.toolCard()->toggle();
        QCOMPARE(command.toolCard()->terminal()->commandLabel()->toPlainText(), u"$ "_s + all());
        QCOMPARE(command.toolCard()->terminal()->outputView()->label()->toPlainText(), all());

        item.payload = ToolPayload::Todos{{TodoItem{all(), u"completed"_s}}};
        ChatItemView todos(item, AgentKind::claude, false, nullptr);
        // The list has a single entry, so the first label found is the one to compare.
        QCOMPARE(todos.toolCard()->todoList()->findChild<RichTextLabel*>()->toPlainText(), all());
        noAutoText(&todos);
    }
};

QM_TEST(LiteralTextTest)
#include "literaltext.moc"
