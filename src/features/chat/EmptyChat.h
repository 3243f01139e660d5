#pragma once

#include "shared/models/ChatTab.h"
#include "shared/models/Workspace.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AgentCard;
class AppStore;
class MaxWidthBox;
class QLabel;
class RichTextLabel;

// What a chat without items shows: which agent it talks to and where that agent works,
// then four prompts that start the conversation, or the agent's card while the agent is
// known not to be installed or signed in. It follows the store's status of the chat's own
// agent and keeps no state.
class EmptyChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextWidth = 460;
    static constexpr int kGridWidth = 520;

    EmptyChat(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent = nullptr);

    void setChat(const Workspace& workspace, const ChatTab& chat);

    static QStringList prompts();
    // Columns of the starter grid at a grid width: as many as fit at least 200 wide with
    // 10 between them, and never none.
    static int columns(int width) { return std::max(1, (width + 10) / 210); }

    QString headline() const;
    RichTextLabel* explanation() const { return m_explanation; }
    // Null while the prompts are shown.
    AgentCard* agentCard() const { return m_card; }
    // Empty while the card is shown.
    QList<QAbstractButton*> promptButtons() const;
    // The starter grid's current column count (its width as laid out).
    int gridColumns() const;

private:
    void refresh();
    void refreshCard();

    AppStore& m_store;
    Workspace m_workspace;
    ChatTab m_chat;
    QLabel* m_headline;
    RichTextLabel* m_explanation;
    class StarterGrid;
    StarterGrid* m_grid;
    MaxWidthBox* m_gridBox;
    MaxWidthBox* m_cardBox = nullptr;
    AgentCard* m_card = nullptr;
};
