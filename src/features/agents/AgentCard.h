#pragma once

#include "shared/models/AgentKind.h"
#include "shared/theme/Card.h"

class AppStore;
class QLabel;
class QPushButton;
class Spinner;

// The status card of one agent: its tile and name, the state of its last probe, and the
// one action that moves it forward (install, or sign in). It follows the store's status of
// its agent; it never probes, and its buttons are never disabled: each press opens one
// more terminal window and returns.
class AgentCard : public Card {
    Q_OBJECT
public:
    AgentCard(AppStore& store, AgentKind agent, QWidget* parent = nullptr);

    AgentKind agent() const { return m_agent; }

    // What the sign-in button names: the plan of the agent's maker.
    static QString planName(AgentKind agent);
    // The symbol on the agent's tile.
    static QString symbol(AgentKind agent);

private:
    enum class Action { none, signIn, install };

    void refresh();
    void act();

    AppStore& m_store;
    AgentKind m_agent;
    Action m_action = Action::none;
    QLabel* m_detail;
    Spinner* m_spinner;
    QLabel* m_check;
    QPushButton* m_button;
};
