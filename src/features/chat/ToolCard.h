#pragma once

#include "features/chat/ToolCardModel.h"
#include "shared/models/ChatItem.h"
#include "shared/theme/Card.h"

#include <QList>
#include <QPointer>

class ChatRowStates;
class CodeBlock;
class InlineDiff;
class OutputScroll;
class QVariantAnimation;
class QVBoxLayout;
class RichTextLabel;
class TerminalBlock;
class ToolCardHeader;

// A tool call of the agent as a card: the header (ToolCardHeader) and, while open, the
// call's detail by payload (inline diffs, the written file, the to-do list, the command
// and its output, the touched files or the whole detail text) followed by the output box.
//
// Whether it is open follows ToolCardModel::Disclosure, kept in the pane's ChatRowStates
// under the item's id: read when the card is made or given another item, written on
// every toggle, so a card made anew shows as the last one did. Opening and closing
// animate for kAnimationMs while the card is on screen; heightForWidth follows the
// animation, and the card asks its parent for a new layout on every step.
//
// The detail is built the first time the card opens, so closed cards with big edits
// stay cheap; after that setItem updates it in place (a new output touches only the
// output view) and rebuilds it only when the payload changes.
class ToolCard : public Card {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;
    static constexpr int kWrittenMaximumHeight = 360;
    static constexpr int kOutputMaximumHeight = 220;

    // `states` may be null (the card then keeps its disclosure to itself); else it must
    // outlive the card.
    ToolCard(const ChatItem& item, ChatRowStates* states, QWidget* parent = nullptr);

    void setItem(const ChatItem& item);
    const ChatItem& item() const { return m_item; }
    // Whether the call's result can still come (AppStore::awaitsResult); true until told.
    // A call without output spins only while it can, and then says it has none.
    void setResultAwaited(bool awaited);

    bool isOpen() const;
    // The header's action: closes an open card for good, or opens a closed one.
    void toggle();

    ToolCardHeader* header() const { return m_header; }
    // The divider and the detail; null until the card first opens.
    QWidget* body() const { return m_body; }
    bool isAnimating() const;

    // The parts of the detail, null or empty when the payload has none.
    const QList<InlineDiff*>& diffs() const { return m_diffs; }
    CodeBlock* writtenFile() const { return m_written; }
    TerminalBlock* terminal() const { return m_terminal; }
    QWidget* todoList() const { return m_todos; }
    QWidget* fileList() const { return m_files; }
    RichTextLabel* detailText() const { return m_detailText; }
    // The output box's text view; its frame is hidden while there is no box.
    OutputScroll* outputView() const { return m_output; }

    // Also for rows whose height does not depend on the width (their sizeHint()).
    int heightForWidth(int width) const override;

private:
    void applyOpen(bool animate);
    void buildDetail();
    void updateDetail();
    void clearDetail();
    void finishAnimation();

    ChatItem m_item;
    ChatRowStates* m_states;
    bool m_resultAwaited = true;
    ToolCardModel::Disclosure m_disclosure;

    ToolCardHeader* m_header = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_detailBuilt = false;

    QList<InlineDiff*> m_diffs;
    CodeBlock* m_written = nullptr;
    TerminalBlock* m_terminal = nullptr;
    QWidget* m_todos = nullptr;
    QWidget* m_files = nullptr;
    RichTextLabel* m_detailText = nullptr;
    QWidget* m_outputBox = nullptr;
    OutputScroll* m_output = nullptr;
};
