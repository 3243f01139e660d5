#pragma once

#include "shared/models/AgentKind.h"

#include <QWidget>

class AgentBadge;
class QLabel;

// The line under the transcript while the chat's agent works: its pulsing badge, the
// working dots and "<Agent> is working".
class WorkingRow : public QWidget {
    Q_OBJECT
public:
    explicit WorkingRow(AgentKind agent, QWidget* parent = nullptr);

    void setAgent(AgentKind agent);
    QString text() const;

private:
    void restyle();

    AgentBadge* m_badge;
    QLabel* m_label;
};
