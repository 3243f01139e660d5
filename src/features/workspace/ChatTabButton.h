#pragma once

#include "shared/models/ChatTab.h"

#include <QWidget>

class AgentBadge;
class QLabel;
class QToolButton;

// One tab of the chat tab bar: the chat's agent badge, its title and, for an extra chat, a
// close button. The whole tab takes the click; Space or Return pick it from the keyboard.
class ChatTabButton : public QWidget {
    Q_OBJECT
public:
    ChatTabButton(const ChatTab& chat, bool closable, QWidget* parent = nullptr);

    ChatTab chat() const { return m_chat; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setRunning(bool running);
    AgentBadge* badge() const { return m_badge; }
    QString title() const;
    // None for the main chat.
    QToolButton* closeButton() const { return m_close; }

signals:
    void clicked();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();

    ChatTab m_chat;
    bool m_selected = false;
    bool m_pressed = false;
    AgentBadge* m_badge;
    QLabel* m_title;
    QToolButton* m_close = nullptr;
};
