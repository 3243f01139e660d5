#pragma once

#include <QWidget>

class QVariantAnimation;

// An indeterminate progress spinner: twelve spokes whose brightness turns round once a
// second. It animates only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    // The control sizes in use: mini in transcript rows, small beside a line of text,
    // regular alone in an empty panel.
    enum class Size { mini, small, regular };

    explicit Spinner(Size size = Size::small, QWidget* parent = nullptr);

    static int side(Size size);

    // The spoke drawn brightest, 0–11.
    int step() const { return m_step; }
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Size m_size;
    int m_step = 0;
    QVariantAnimation* m_animation;
};
