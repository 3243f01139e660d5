#pragma once

#include "shared/models/AgentKind.h"
#include "shared/models/ChatItem.h"

#include <QPointer>
#include <QWidget>

class AgentBadge;
class ChatRowStates;
class MarkdownView;
class QAbstractButton;
class QLabel;
class QMenu;
class RichTextLabel;
class ToolCard;

// One transcript row, drawn by the item's kind: the user's message as a bubble at the
// trailing side, the agent's answer as Markdown beside its badge, a tool call as a
// ToolCard, a notice, an error box or the end-of-turn summary between hairlines.
//
// Made for a list that creates, updates and destroys rows at will:
// - setItem() updates the row in place (another kind rebuilds its content); an answer's
//   Markdown is parsed once per item and text, a tool card touches only what changed.
//   heightForWidth() right after it gives the new height, without waiting for events.
// - heightForWidth() is exact and cheap from the moment the row is made, before it is
//   shown: lay the row out at that height. When the row's height changes on its own (a
//   tool card opening, a diagram sizing itself) it calls updateGeometry(), so its parent
//   gets a LayoutRequest.
// - What the reader chose (open cards, diagram and preview views) lives in the pane's
//   ChatRowStates, read when the row is made and written on every change.
// - The row changes no stored state: reverting is a request (revertRequested) that the
//   pane confirms and carries out. `canRevert` says whether the row offers it at all.
//
// Every outside text is shown as plain text; links in answers open only through
// RichTextLabel (http, https, mailto).
class ChatItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndent = 34;
    static constexpr int kBubbleMinimumLead = 80;
    static constexpr int kRevertSide = 24;

    // `states` may be null (choices then last as long as the row); else it must outlive
    // the row.
    ChatItemView(const ChatItem& item, AgentKind agent, bool canRevert, ChatRowStates* states,
                 QWidget* parent = nullptr);

    void setItem(const ChatItem& item, AgentKind agent, bool canRevert);

    // For a tool call: whether its result can still come (see ToolCard); true until told.
    void setResultAwaited(bool awaited);

    const ChatItem& item() const { return m_item; }
    AgentKind agent() const { return m_agent; }
    bool canRevert() const { return m_canRevert; }
    // Pointer over a user row.
    bool isHovering() const { return m_hovering; }

    // The parts of the row, null for kinds that have none.
    // User: the hover button (visible only while hovering with canRevert).
    QAbstractButton* revertButton() const { return m_revert; }
    // Whether the revert button is drawn: under the pointer, or with the keyboard's focus. It
    // is present (a Tab stop) wherever a revert is offered.
    bool showsRevert() const;
    // User, notice and error: the text.
    RichTextLabel* textView() const { return m_text; }
    // Summary: "Done · " and the summary text.
    QLabel* summaryLabel() const { return m_summary; }
    // Assistant.
    AgentBadge* badge() const { return m_badge; }
    MarkdownView* markdownView() const { return m_markdown; }
    // Tool.
    ToolCard* toolCard() const { return m_card; }

    // The user bubble's context menu as it would open now: "Revert to Before This
    // Message…" (only with canRevert), then "Copy". The caller owns it.
    QMenu* bubbleMenu(QWidget* parent = nullptr);
    // Copies the whole message as plain text, replacing what the clipboard held.
    void copyText() const;

    // The end-of-turn row's words for a summary.
    static QString summaryLine(const QString& summary);

    // Also for rows whose height does not depend on the width (their sizeHint()).
    int heightForWidth(int width) const override;

signals:
    void revertRequested(const QUuid& itemId);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The Menu key and Shift+F10 open the user bubble's menu, as a right-click does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void refresh();
    QWidget* makeUser();
    QWidget* makeAssistant();
    QWidget* makeTool();
    QWidget* makeNotice();
    QWidget* makeError();
    QWidget* makeSummary();
    void updateRevertButton();
    void showBubbleMenu(const QPoint& globalPos);
    void setAnswer();

    ChatItem m_item;
    AgentKind m_agent;
    bool m_canRevert;
    ChatRowStates* m_states;
    bool m_resultAwaited = true;
    bool m_hovering = false;
    QString m_parsedText;
    bool m_parsed = false;

    QWidget* m_content = nullptr;
    QAbstractButton* m_revert = nullptr;
    RichTextLabel* m_text = nullptr;
    QLabel* m_summary = nullptr;
    AgentBadge* m_badge = nullptr;
    MarkdownView* m_markdown = nullptr;
    ToolCard* m_card = nullptr;
};
