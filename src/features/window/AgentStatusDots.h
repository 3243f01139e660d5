#pragma once

#include "shared/models/AgentKind.h"

#include <QAbstractButton>

#include <functional>

class AppStore;

// One dot per agent, Claude Code first, at the end of the sidebar's bottom bar: green
// while the agent's last probe found it signed in, orange otherwise (also before the
// first probe). Hovering a dot names the agent and its state; a click opens the settings.
// It follows AppStore::statusesChanged and never probes itself.
class AgentStatusDots : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDot = 7;
    static constexpr int kSpacing = 6;

    AgentStatusDots(AppStore& store, std::function<void()> openSettings, QWidget* parent = nullptr);

    QColor dotColor(AgentKind agent) const;
    // "<display name>: <detail>", or "…: Checking…" before the first probe.
    QString dotToolTip(AgentKind agent) const;
    // Where each dot is drawn, in widget coordinates.
    QRect dotRect(AgentKind agent) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    AppStore& m_store;
};
