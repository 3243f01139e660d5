#pragma once

#include <QWidget>

// The `accentGlow(opacity:)` modifier: a radial wash of the accent colour behind a view,
// centred on the middle of its top edge and fading to clear 420 pixels out, or sooner where
// the view is narrower or shorter, and rising from clear at the top edge, so that it never
// ends at any of the view's edges. It takes no clicks.
class AccentGlow : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 420;
    // How far down from the top edge the wash grows to its full strength, as a share of its radius.
    static constexpr qreal kTopFade = 0.35;

    // Puts a glow behind `target`'s content; it follows the target's size.
    static AccentGlow* install(QWidget* target, qreal opacity);

    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AccentGlow(QWidget* target, qreal opacity);
    qreal m_opacity;
};

inline AccentGlow* accentGlow(QWidget* target, qreal opacity)
{
    return AccentGlow::install(target, opacity);
}
