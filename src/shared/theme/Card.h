#pragma once

#include "shared/theme/ThemeColor.h"

#include <QPointer>
#include <QWidget>

// A panel drawn behind its content: a continuous rounded rectangle in `fill`, outlined
// inside its edge by a 1-pixel border line drawn over the content. No padding of its own.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(qreal radius, ThemeColor fill, QWidget* parent = nullptr);

    // Puts `content` on the card, filling it (the card takes ownership).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    qreal radius() const { return m_radius; }
    void setFill(const ThemeColor& fill);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void childEvent(QChildEvent*) override;

private:
    class Outline;
    qreal m_radius;
    ThemeColor m_fill;
    Outline* m_outline = nullptr;
    QPointer<QWidget> m_content;
};

// The `card(radius:fill:)` modifier: wraps `content` in a Card and returns the card.
Card* card(QWidget* content, qreal radius, ThemeColor fill);
