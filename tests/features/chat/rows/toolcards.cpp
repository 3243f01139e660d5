/*
 * Drives tool cards through clicks, keys and item updates and checks what their widgets then show.
 * Expected values come from a ToolCardModel built from the same item, or are written out in the
 * test. Open and closed choices pass through a ChatRowStates map that outlives the cards using it;
 * cards given no map start from their default state. Cards that are never put on screen are
 * checked with isVisibleTo, while the tests of animation need a shown window.
 */
#include "TestRegistry.h"

#include "RowFixtures.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/ChatRowStates.h"
#include "features/chat/InlineDiff.h"
#include "features/chat/OutputScroll.h"
#include "features/chat/TerminalBlock.h"
#include "features/chat/ToolCard.h"
#include "features/chat/ToolCardHeader.h"
#include "features/chat/ToolCardModel.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/Spinner.h"
#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/DiffStat.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ChatItem)

namespace {

// What the card shows, read from its widgets, against what the model derives.
void compareWithModel(ToolCard& card)
{
    // Must run before any click and without a remembered choice, since the last check expects the
    // card to be open exactly when the model expands it by itself. A fresh model is derived from
    // the card's own item.
    const ToolCardModel model(card.item());
    ToolCardHeader* header = card.header();
    QCOMPARE(header->iconName(), model.icon());
    QCOMPARE(header->labelView()->text(), model.label());
    QCOMPARE(header->summaryView()->text(), model.summary());
    QCOMPARE(header->diffStat()->isVisibleTo(&card), model.diffStat().has_value());
    // Each side is compared with a DiffStat that has only that count, so the widget's own
    // formatting supplies the expected text: for 3 added and 1 removed, the additions must read as
    // DiffStat(3, 0) writes them.
    if (const auto counts = model.diffStat()) {
        QCOMPARE(header->diffStat()->additionsText(), DiffStat(counts->additions, 0).additionsText());
        QCOMPARE(header->diffStat()->deletionsText(), DiffStat(0, counts->deletions).deletionsText());
    }
    QCOMPARE(header->spinner()->isVisibleTo(&card), model.statusMark() == ToolCardModel::StatusMark::spinner);
    QCOMPARE(header->failedMark()->isVisibleTo(&card), model.statusMark() == ToolCardModel::StatusMark::failed);
    QCOMPARE(card.isOpen(), model.autoExpand());
}

// Without an output argument the item stands for a tool that has not answered yet, which gives a
// command card its spinner.
ChatItem withPayload(ToolPayload payload, const QString& name, std::optional<QString> output = std::nullopt)
{
    ChatItem item = RowFixtures::item(ChatItem::Kind::tool, name);
    item.payload = std::move(payload);
    item.output = std::move(output);
    return item;
}

} // namespace

class ToolCardsTest : public QObject {
    Q_OBJECT

private slots:
    void recordedCards_data()
    {
        QTest::addColumn<ChatItem>("item");
        QTest::newRow("edit") << RowFixtures::recordedWith<ToolPayload::Edit>();
        QTest::newRow("write") << RowFixtures::recordedWith<ToolPayload::Write>();
        QTest::newRow("todos") << RowFixtures::recordedWith<ToolPayload::Todos>();
        QTest::newRow("command") << RowFixtures::recordedWith<ToolPayload::Command>();
        QTest::newRow("files") << RowFixtures::recordedWith<ToolPayload::Files>();
        // void asks for an item without a payload, which leads recordedCards() to its last branch,
        // the plain detail text.
        QTest::newRow("no payload") << RowFixtures::recordedWith<void>();
    }

    // Each payload's card, closed and then opened, shows what the model derives and the
    // detail that belongs to its payload.
    void recordedCards()
    {
        QFETCH(ChatItem, item);
        ToolCard card(item, nullptr);
        card.resize(600, card.heightForWidth(600));
        compareWithModel(card);
        // Cards that expand by themselves are already open, and a click would close them.
        if (!card.isOpen())
            card.header()->click();
        QVERIFY(card.isOpen());
        QVERIFY(card.body()->isVisibleTo(&card));

        const ToolCardModel model(item);
        // Null when the item has no payload. Each accessor below is tested as a pointer, so the
        // chain picks the branch of the payload held and falls through to the detail text
        // otherwise.
        const ToolPayload* payload = item.payload ? &*item.payload : nullptr;
        if (const auto* edit = payload ? payload->edit() : nullptr) {
            QCOMPARE(card.diffs().size(), edit->edits.size());
            QCOMPARE(card.diffs().first()->path(), edit->path);
        } else if (const auto* write = payload ? payload->write() : nullptr) {
            QVERIFY(card.writtenFile());
            QCOMPARE(card.writtenFile()->label(), write->path);
            // The optional is read without a check, so the model must supply content for each
            // write payload.
            QCOMPARE(card.writtenFile()->code(), *model.writtenContent());
        } else if (payload && payload->todos()) {
            QVERIFY(card.todoList());
            QCOMPARE(card.todoList()->findChildren<RichTextLabel*>().size(), payload->todos()->items.size());
        } else if (const auto* command = payload ? payload->command() : nullptr) {
            QVERIFY(card.terminal());
            QCOMPARE(card.terminal()->command(), command->command);
        } else if (const auto* files = payload ? payload->files() : nullptr) {
            // Compares the whole list, so the order of the paths counts as well as their text.
            QStringList shown;
            for (RichTextLabel* label : card.fileList()->findChildren<RichTextLabel*>())
                shown << label->toPlainText();
            QCOMPARE(shown, files->paths);
        } else {
            QCOMPARE(card.detailText()->toPlainText(), item.detail.value_or(QString()));
        }
        // The output box shows exactly the model's text, or is absent with it.
        const std::optional<QString> box = model.outputBox();
        // The output view may exist but be hidden, or not exist at all; both are right only if the
        // model has no output. Visibility is read from the view's parent, the box around it.
        if (card.outputView()) {
            QCOMPARE(card.outputView()->parentWidget()->isVisibleTo(&card), box.has_value());
            if (box)
                QCOMPARE(card.outputView()->label()->toPlainText(), *box);
        } else {
            QVERIFY(!box);
        }
    }

    // The reader's choice outlives the widget: the pane's state map carries it to the
    // card made anew for the same item.
    void choiceSurvivesRebuild()
    {
        // Declared outside the blocks, so it is still there when the first card is destroyed and
        // the second is built from it.
        ChatRowStates states;
        const ChatItem todos = withPayload(ToolPayload::Todos{{TodoItem{u"Plan"_s, u"pending"_s}}}, u"TodoWrite"_s);
        {
            ToolCard card(todos, &states);
            QVERIFY(card.isOpen());
            card.header()->click();
            QVERIFY(!card.isOpen());
        }
        {
            ToolCard card(todos, &states);
            QVERIFY(!card.isOpen());
            // A card that starts closed may have no body yet, so a missing body counts as hidden.
            QVERIFY(!card.body() || !card.body()->isVisibleTo(&card));
            // A later update of the item does not reopen it.
            ChatItem later = todos;
            later.payload = ToolPayload::Todos{{TodoItem{u"Plan"_s, u"completed"_s}}};
            card.setItem(later);
            QVERIFY(!card.isOpen());
        }

        // The opposite case, through a whole row: a command card starts closed, and the remembered
        // click must bring the new one up open with its terminal already built.
        const ChatItem command = withPayload(ToolPayload::Command{u"ls"_s}, u"Bash"_s);
        {
            ChatItemView row(command, AgentKind::claude, false, &states);
            QVERIFY(!row.toolCard()->isOpen());
            row.toolCard()->header()->click();
        }
        ChatItemView row(command, AgentKind::claude, false, &states);
        QVERIFY(row.toolCard()->isOpen());
        QVERIFY(row.toolCard()->terminal());
    }

    // Space and Return press the header like a click; it takes keyboard focus.
    void keyboardToggles()
    {
        ToolCard card(withPayload(ToolPayload::Command{u"ls"_s}, u"Bash"_s), nullptr);
        QCOMPARE(card.header()->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(card.header(), Qt::Key_Space);
        QVERIFY(card.isOpen());
        QTest::keyClick(card.header(), Qt::Key_Return);
        QVERIFY(!card.isOpen());
        // The keypad's Enter is a separate key code from Return, so it needs its own check.
        QTest::keyClick(card.header(), Qt::Key_Enter);
        QVERIFY(card.isOpen());
    }

    // Output arriving is an update of the same card: the spinner goes, the terminal
    // shows the output, and the card is neither remade nor reset.
    void outputArrivesInPlace()
    {
        ChatRowStates states;
        ChatItem item = withPayload(ToolPayload::Command{u"make"_s}, u"Bash"_s);
        ChatItemView row(item, AgentKind::claude, false, &states);
        // The checks that follow use isVisible(), which holds only for widgets in a shown window.
        RowFixtures::Host host(&row, 500);
        ToolCard* card = row.toolCard();
        QVERIFY(card->header()->spinner()->isVisible());
        QVERIFY(card->header()->spinner()->isAnimating());
        card->header()->click();
        // Waits out the opening animation, so the update below meets a card at rest.
        QTRY_VERIFY(!card->isAnimating());
        // The pointer is kept to prove after the update that the same terminal is still in use; a
        // rebuilt one would have another address.
        TerminalBlock* terminal = card->terminal();
        QVERIFY(!terminal->outputView()->isVisible());

        // The escape sequences around the text must be gone from what the terminal shows, leaving
        // "Error 2".
        item.output = u"\x1b[31mError 2\x1b[0m"_s;
        item.failed = true;
        row.setItem(item, AgentKind::claude, false);
        QCOMPARE(row.toolCard(), card);
        QCOMPARE(card->terminal(), terminal);
        QVERIFY(card->isOpen());
        QVERIFY(!card->header()->spinner()->isVisibleTo(card));
        QVERIFY(card->header()->failedMark()->isVisibleTo(card));
        QVERIFY(terminal->outputView()->isVisibleTo(card));
        QCOMPARE(terminal->outputView()->text(), u"Error 2"_s);
        QCOMPARE(terminal->outputView()->color(), Theme::warning);
        QCOMPARE(terminal->commandLabel()->toPlainText(), u"$ make"_s);
    }

    // A failed tool that never gets output keeps its spinner; an edit never has one.
    void spinnerRule()
    {
        ChatItem failed = withPayload(ToolPayload::Command{u"x"_s}, u"Bash"_s);
        failed.failed = true;
        ToolCard failedCard(failed, nullptr);
        // The failed flag alone does not replace the spinner with the mark; in
        // outputArrivesInPlace() the flag comes with output and the mark does appear.
        QVERIFY(failedCard.header()->spinner()->isVisibleTo(&failedCard));
        QVERIFY(!failedCard.header()->failedMark()->isVisibleTo(&failedCard));

        // This edit has no output either, so the payload decides here, not the missing output.
        ToolCard edit(withPayload(ToolPayload::Edit{u"a"_s, {TextEdit{u"a"_s, u"b"_s}}}, u"Edit"_s), nullptr);
        QVERIFY(!edit.header()->spinner()->isVisibleTo(&edit));
    }

    // Opening animates on screen and ends at the height the card reports.
    void openingAnimates()
    {
        ChatItem item = withPayload(ToolPayload::Command{u"ls"_s}, u"Bash"_s, u"a\nb\nc"_s);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // Created without a parent because the column hands it to the window, which then deletes
        // it.
        auto* owned = new ToolCard(item, nullptr);
        ToolCard& card = *owned;
        column->addWidget(owned);
        column->addStretch(1);
        window.resize(500, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Kept to check that opening adds more than 40 pixels and that closing returns to exactly
        // this height.
        const int closed = card.heightForWidth(500);
        card.header()->click();
        QVERIFY(card.isAnimating());
        QTRY_VERIFY(!card.isAnimating());
        QVERIFY(card.heightForWidth(500) > closed + 40);
        // Retried because the column may apply the card's new height only on a later turn of the
        // event loop.
        QTRY_COMPARE(card.height(), card.heightForWidth(500));
        card.header()->click();
        QTRY_VERIFY(!card.isAnimating());
        QCOMPARE(card.heightForWidth(500), closed);
    }

    // The written file is capped in height and scrolls inside; the output box too.
    void tallContentScrolls()
    {
        // 400 lines are enough to pass both caps. The file's height may stay below its maximum,
        // but the output box must report exactly its own.
        const QString longText = u"line\n"_s.repeated(400);
        ChatItem write = withPayload(ToolPayload::Write{u"big.txt"_s, longText}, u"Write"_s, longText);
        ToolCard card(write, nullptr);
        card.header()->click();
        card.resize(600, card.heightForWidth(600));
        QVERIFY(card.writtenFile()->sizeHint().height() <= ToolCard::kWrittenMaximumHeight);
        QCOMPARE(card.outputView()->heightForWidth(560), ToolCard::kOutputMaximumHeight);
    }
};

QM_TEST(ToolCardsTest)

#include "toolcards.moc"
