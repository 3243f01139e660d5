#pragma once

#include <QWidget>

class QHBoxLayout;

// The title bar of a card that shows code or a diagram: a row laid out alike in every such
// card (its texts CardHeader::textPixels high), over the raised strip that paintFrame draws
// behind it.
class CardHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal textPixels = 11;

    // A header at the top of `card`, its items `spacing` apart.
    explicit CardHeader(QWidget* card, int spacing = 8);

    QHBoxLayout* row() const { return m_row; }

    // Paints the card behind its content where `exposed`: a rounded code-coloured frame with
    // a hairline border, its header strip raised. For the card's own paintEvent.
    static void paintFrame(QWidget* card, const QRect& headerGeometry, const QRect& exposed);

private:
    QHBoxLayout* m_row;
};
