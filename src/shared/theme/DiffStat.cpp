#include "shared/theme/DiffStat.h"

#include "shared/theme/Appearance.h"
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
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void DiffStat::setCounts(qint64 additions, qint64 deletions)
{
    m_additions = additions;
    m_deletions = deletions;
    updateGeometry();
    update();
}

QString DiffStat::additionsText() const { return u'+' + QString::number(m_additions); }

QString DiffStat::deletionsText() const { return QChar(0x2212) + QString::number(m_deletions); }

QSize DiffStat::sizeHint() const
{
    const QFontMetricsF fm(statFont());
    const qreal w = fm.horizontalAdvance(additionsText()) + kSpacing + fm.horizontalAdvance(deletionsText());
    return QSizeF(std::ceil(w), std::ceil(fm.height())).toSize();
}

void DiffStat::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(statFont());
    const QFontMetricsF fm(statFont());
    const qreal addW = fm.horizontalAdvance(additionsText());
    p.setPen(Theme::added.resolve(this));
    p.drawText(QRectF(0, 0, addW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, additionsText());
    p.setPen(Theme::removed.resolve(this));
    p.drawText(QRectF(addW + kSpacing, 0, width() - addW - kSpacing, height()),
               Qt::AlignVCenter | Qt::AlignLeft, deletionsText());
}
