#pragma once

#include <QWidget>

// The `accentGlow(opacity:)` modifier: a radial wash of the accent colour behind a view,
// centred on the middle of its top edge and fading to clear 420 pixels out, or sooner where
// the view is narrower or shorter, so that it never ends at the view's edges. It takes no
// clicks.
class AccentGlow : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 420;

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
