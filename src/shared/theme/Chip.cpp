/*
 * Measures and paints a capsule label whose wash, text and symbol all derive from one tint.
 * sizeHint() and paintEvent() use the same padding, spacing and symbol box, so a change to one
 * must be matched in the other. Setters that affect the size call updateGeometry() so that layouts
 * ask again, and setText() also drops the cached measurement that sizeHint() fills.
 */
#include "shared/theme/Chip.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kSpacing = 4;
constexpr qreal kPadX = 8;
constexpr qreal kPadY = 3;
constexpr qreal kSymbolPixels = 9;
} // namespace

Chip::Chip(QString text, std::optional<QString> symbol, ThemeColor tint, bool monospaced,
           QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_symbol(std::move(symbol))
    , m_tint(tint)
    , m_monospaced(monospaced)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    AppearanceFollower::follow(this, [this] { update(); });
}

void Chip::setText(const QString& text)
{
    m_text = text;
    // The cached size belongs to the old text and must go before a layout asks for the hint again.
    m_textSize.reset();
    updateGeometry();
    update();
}

void Chip::setSymbol(const std::optional<QString>& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Chip::setTint(const ThemeColor& tint)
{
    m_tint = tint;
    update();
}

void Chip::setIconOnly(bool iconOnly)
{
    if (iconOnly == m_iconOnly)
        return;
    m_iconOnly = iconOnly;
    updateGeometry();
    update();
}

QColor Chip::fillColor() const
{
    QColor fill = m_tint.resolve(this);
    // Scales the tint's own alpha rather than replacing it: a tint at 50 % gives a wash at 6 %.
    fill.setAlphaF(fill.alphaF() * 0.12f);
    return fill;
}

QColor Chip::textColor() const
{
    // The tint's own wash takes contrast from it; the tint may also be the desktop's accent,
    // which the theme does not choose.
    const ColorScheme scheme = Appearance::schemeOf(this);
    // The wash is translucent, so it is first flattened onto a ground; contrast can only be
    // measured between opaque colours.
    return ControlColors::readable(m_tint.resolve(this),
                                   ControlColors::over(fillColor(), ControlColors::faintestGround(scheme)));
}

QFont Chip::textFont() const
{
    return m_monospaced ? Fonts::mono(11, QFont::Normal) : Fonts::ui(11, QFont::Medium);
}

qreal Chip::symbolBox() const { return Icons::boxForTextSize(kSymbolPixels); }

QSize Chip::sizeHint() const { return sizeHint(m_iconOnly); }

QSize Chip::sizeHint(bool iconOnly) const
{
    // Layouts ask many times (a composer's controls try each of their fits), and every
    // ask would shape the text again.
    if (!m_textSize) {
        const QFontMetricsF fm(textFont());
        m_textSize = QSizeF(fm.horizontalAdvance(m_text), fm.height());
    }
    qreal w = m_textSize->width();
    qreal h = m_textSize->height();
    if (m_symbol) {
        // Icon-only drops both the text and the gap before it. The cached text size stays as it
        // is, so either form can be asked for at any time.
        w = iconOnly ? symbolBox() : w + symbolBox() + kSpacing;
        h = std::max(h, symbolBox());
    }
    // toSize() rounds to the nearest pixel, and the extra one makes up for rounding down. Text
    // 40.4 wide without a symbol gives 56.4, then 56, then 57; paintEvent() then has 57 - 8 - 8 +
    // 1 = 42 for it, so nothing is elided.
    return QSizeF(w + 2 * kPadX, h + 2 * kPadY).toSize() + QSize(1, 0);
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = textColor();
    p.fillPath(Squircle::capsule(rect()), fillColor());

    qreal x = kPadX;
    const qreal midY = height() / 2.0;
    if (m_symbol) {
        const qreal box = symbolBox();
        Icons::paint(&p, QRectF(x, midY - box / 2, box, box), *m_symbol, tint, Icons::Weight::bold);
        x += box + kSpacing;
        if (m_iconOnly)
            return;
    }
    p.setFont(textFont());
    p.setPen(tint);
    const QRectF box(x, 0, width() - x - kPadX + 1, height());
    // Squeezed below its hint, the text ends in an ellipsis rather than a cut glyph.
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(textFont()).elidedText(m_text, Qt::ElideRight, box.width()));
}
