#pragma once

#include <QWidget>

class QVariantAnimation;

// Three accent dots that brighten one after another while something works.
class WorkingDots : public QWidget {
    Q_OBJECT
public:
    explicit WorkingDots(QWidget* parent = nullptr);

    // The opacity of dot `index` (0–2) at `phase` radians.
    static qreal dotOpacity(qreal phase, int index);

    qreal phase() const { return m_phase; }
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    qreal m_phase = 0;
    QVariantAnimation* m_animation;
};
