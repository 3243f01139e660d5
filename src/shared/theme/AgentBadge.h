#pragma once

#include "shared/models/AgentKind.h"

#include <QWidget>

class QVariantAnimation;

// The square mark of an agent. While `running`, a ring around the tile pulses. The widget
// is `size` + 6 pixels square: the ring lies 1 to 3 pixels outside the tile.
class AgentBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRingOutset = 3;

    AgentBadge(AgentKind agent, qreal size, bool running, QWidget* parent = nullptr);

    AgentKind agent() const { return m_agent; }
    void setAgent(AgentKind agent);
    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    // The ring's current opacity: 0 when not running, else between 0.15 and 0.9.
    qreal ringOpacity() const;
    bool isPulsing() const;
    // Where the tile sits inside the widget.
    QRectF tileRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void startPulse();

    AgentKind m_agent;
    qreal m_size;
    bool m_running;
    bool m_pulse = false;
    qreal m_progress = 0; // 0 → 1 → 0 over one swing out and back
    QVariantAnimation* m_animation;
};
