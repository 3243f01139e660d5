#pragma once

#include "shared/models/ChatTab.h"

#include <QWidget>

class AppStore;
class Chip;
class QLabel;
class QMenu;
class QToolButton;
class QAbstractButton;
class QHBoxLayout;
class AgentBadge;

// The composer's last row: agent, access mode, plan mode, model, attach, the key hint and
// the queue, stop and send buttons. Agent, model and stop go straight to the store; the
// access mode is the shared setting, which every open composer follows.
//
// A row too narrow for everything sheds in order instead of clipping: first the key hint,
// then the chips' and the agent's labels, which leave their symbols and say themselves in
// their tooltips.
class ComposerControls : public QWidget {
    Q_OBJECT
public:
    enum class Fit { full, noHint, iconsOnly };

    explicit ComposerControls(AppStore& store, QWidget* parent = nullptr);

    void setChat(const ChatTab& chat);
    void setRunning(bool running);
    // Whether the draft is blank (white space and newlines only).
    void setBlank(bool blank);
    void setPlan(bool plan);

    QToolButton* agentButton() const { return m_agent; }
    QToolButton* accessButton() const { return m_access; }
    QAbstractButton* planButton() const { return m_plan; }
    QToolButton* modelButton() const { return m_model; }
    QAbstractButton* attachButton() const { return m_attach; }
    QLabel* hint() const { return m_hint; }
    QAbstractButton* queueButton() const { return m_queue; }
    QAbstractButton* stopButton() const { return m_stop; }
    QAbstractButton* sendButton() const { return m_send; }
    Chip* accessChip() const { return m_accessChip; }
    Chip* modelChip() const { return m_modelChip; }
    Chip* planChip() const { return m_planChip; }
    // Whether the agent menu shows its indicator.
    bool agentIndicatorShown() const;
    Fit fit() const { return m_fit; }

    QSize minimumSizeHint() const override;

signals:
    void sendRequested();
    void attachRequested();
    void planToggled();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildAgentMenu(QHBoxLayout* row);
    void buildAccessMenu(QHBoxLayout* row);
    void buildPlanToggle(QHBoxLayout* row);
    void buildModelMenu(QHBoxLayout* row);
    void buildAttachButton(QHBoxLayout* row);
    void buildTurnControls(QHBoxLayout* row);
    void updateAgent();
    void updateAccess();
    void updateButtons();
    void fillModelMenu();
    void recolour();
    int widthFor(Fit fit) const;
    void applyFit();
    void updateToolTips();

    AppStore& m_store;
    ChatTab m_chat;
    bool m_running = false;
    bool m_blank = true;
    bool m_planOn = false;
    Fit m_fit = Fit::full;
    bool m_sized = false;

    QToolButton* m_agent;
    AgentBadge* m_badge;
    QLabel* m_agentTitle;
    QLabel* m_agentChevron;
    QToolButton* m_access;
    Chip* m_accessChip;
    QAbstractButton* m_plan;
    Chip* m_planChip;
    QToolButton* m_model;
    QMenu* m_modelMenu;
    Chip* m_modelChip;
    QAbstractButton* m_attach;
    QLabel* m_hint;
    QAbstractButton* m_queue;
    QAbstractButton* m_stop;
    QAbstractButton* m_send;
};
