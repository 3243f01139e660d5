/*
 * Measures and paints two line counts side by side in a small monospaced font. The static sizeFor
 * and paint do the work from bare numbers, and the widget passes its own counts to them, so both
 * uses look the same. The two must agree on font, gap and text, or the drawing would no longer fit
 * the size reported for it.
 */
#include "shared/theme/DiffStat.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kSpacing = 4;
QFont statFont() { return Fonts::mono(11, QFont::Medium); }
} // namespace

DiffStat::DiffStat(qint64 additions, qint64 deletions, QWidget* parent)
    : QWidget(parent)
    , m_additions(additions)
    , m_deletions(deletions)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Colours are resolved anew in each paint, so a repaint is enough to pick up changed ones.
    AppearanceFollower::follow(this, [this] { update(); });
}

void DiffStat::setCounts(qint64 additions, qint64 deletions)
{
    m_additions = additions;
    m_deletions = deletions;
    // The width depends on the digits and the size policy is fixed, so the layout has to ask for
    // the hint again; going from 9 to 10 would otherwise be drawn in the old width.
    updateGeometry();
    update();
}

namespace {
QString plusText(qint64 n) { return u'+' + QString::number(n); }
QString minusText(qint64 n) { return QChar(0x2212) + QString::number(n); }
} // namespace

QString DiffStat::additionsText() const { return plusText(m_additions); }

QString DiffStat::deletionsText() const { return minusText(m_deletions); }

QString DiffStat::additionsText(qint64 additions) { return plusText(additions); }

QString DiffStat::deletionsText(qint64 deletions) { return minusText(deletions); }

QSizeF DiffStat::sizeFor(qint64 additions, qint64 deletions)
{
    const QFontMetricsF fm(statFont());
    return {fm.horizontalAdvance(plusText(additions)) + kSpacing + fm.horizontalAdvance(minusText(deletions)),
            fm.height()};
}

void DiffStat::paint(QPainter* p, const QRectF& rect, qint64 additions, qint64 deletions, const QWidget* colorsOf)
{
    p->save();
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setFont(statFont());
    const QFontMetricsF fm(statFont());
    const QString plus = plusText(additions);
    const qreal addW = fm.horizontalAdvance(plus);
    p->setPen(Theme::added.resolve(colorsOf));
    // The spare pixel keeps rounding from clipping the last digit. It lies within the 4 px gap,
    // and the second text's position does not count it.
    p->drawText(QRectF(rect.x(), rect.y(), addW + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, plus);
    p->setPen(Theme::removed.resolve(colorsOf));
    p->drawText(QRectF(rect.x() + addW + kSpacing, rect.y(), rect.width() - addW - kSpacing, rect.height()),
                Qt::AlignVCenter | Qt::AlignLeft, minusText(deletions));
    p->restore();
}

QSize DiffStat::sizeHint() const
{
    const QSizeF size = sizeFor(m_additions, m_deletions);
    // Rounded up first, because toSize() rounds to the nearest: 37.2 would become 37 and cut the
    // text.
    return QSizeF(std::ceil(size.width()), std::ceil(size.height())).toSize();
}

void DiffStat::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(&p, rect(), m_additions, m_deletions, this);
}
