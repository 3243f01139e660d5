#pragma once

#include <QWidget>

class QPainter;

// Added and removed line counts: "+12" in the added colour and "−3" (a true minus sign)
// in the removed colour, zeros included.
class DiffStat : public QWidget {
    Q_OBJECT
public:
    DiffStat(qint64 additions, qint64 deletions, QWidget* parent = nullptr);

    void setCounts(qint64 additions, qint64 deletions);
    QString additionsText() const;
    QString deletionsText() const;
    static QString additionsText(qint64 additions);
    static QString deletionsText(qint64 deletions);

    // The same drawing for painted rows (list delegates): the text's size, and the text
    // drawn at the left of `rect`, centred vertically, in the colours of `colorsOf`.
    static QSizeF sizeFor(qint64 additions, qint64 deletions);
    static void paint(QPainter* painter, const QRectF& rect, qint64 additions, qint64 deletions,
                      const QWidget* colorsOf);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qint64 m_additions;
    qint64 m_deletions;
};
