/*
 * Shows a failure as a heading and a text on a tinted, rounded card. setError() fills both labels,
 * turns backtick spans into rich text and shows the card; clear() empties and hides it. The
 * colours start from one theme colour: fillColor() lays a faint wash of it over the window colour,
 * and textColor() shifts its lightness until it contrasts with that fill. restyle() stores the
 * result in the labels, while paintEvent() works out fill and edge afresh.
 */
#include "shared/components/ErrorCard.h"

#include "shared/components/TextStyles.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QLabel>

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 8;
constexpr qreal kWash = 0.1;
constexpr qreal kEdge = 0.35;
constexpr double kReadable = 4.5;

QColor over(const QColor& top, const QColor& below)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

QLabel* plainLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Our own messages name commands between backticks; they show in the code font instead.
// Everything else stays text: a program's words are escaped, never read as markup.
std::optional<QString> codeSpans(const QString& text)
{
    // Paired backticks give an odd number of pieces, with the code at the odd indexes: "Run `git
    // pull` now" splits into "Run ", "git pull" and " now". Fewer than three pieces means no pair,
    // an even number an unmatched backtick; both leave the text plain.
    const QStringList pieces = text.split(u'`');
    if (pieces.size() < 3 || pieces.size() % 2 == 0)
        return std::nullopt;
    // git's older quoting (`name') is no code span.
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
        if (pieces.at(i).isEmpty() || pieces.at(i).contains(u'\'') || pieces.at(i).contains(u'\n'))
            return std::nullopt;
    }
    QString html;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Escaping comes first, since the line breaks put in afterwards must stay tags.
        const QString escaped = pieces.at(i).toHtmlEscaped().replace(u'\n', u"<br>"_s);
        if (i % 2 == 0)
            html += escaped;
        else
            html += u"<code style=\"font-family:'"_s + Fonts::monoFamily() + u"'\">"_s + escaped + u"</code>"_s;
    }
    return html;
}

} // namespace

ErrorCard::ErrorCard(QWidget* parent) : QFrame(parent)
{
    setObjectName(u"errorCard"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 10);
    column->setSpacing(3);
    m_heading = plainLabel(TextStyles::font(TextStyle::body, QFont::DemiBold), this);
    m_heading->setObjectName(u"errorHeading"_s);
    column->addWidget(m_heading);
    m_text = plainLabel(TextStyles::font(TextStyle::body), this);
    m_text->setObjectName(u"errorText"_s);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);
    hide();
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

void ErrorCard::setError(const QString& heading, const QString& text)
{
    m_heading->setText(heading);
    m_heading->setVisible(!heading.isEmpty());
    // The label may hold HTML from here on, so text() answers from this copy.
    m_plainText = text;
    const std::optional<QString> html = codeSpans(text);
    m_text->setTextFormat(html ? Qt::RichText : Qt::PlainText);
    m_text->setText(html.value_or(text));
    m_text->setVisible(!text.isEmpty());
    setAccessibleName(heading);
    setAccessibleDescription(text);
    show();
}

void ErrorCard::clear()
{
    m_heading->clear();
    m_text->clear();
    m_plainText.clear();
    setAccessibleName(QString());
    setAccessibleDescription(QString());
    hide();
}

QString ErrorCard::heading() const { return m_heading->text(); }
QString ErrorCard::text() const { return m_plainText; }

QColor ErrorCard::fillColor() const
{
    return over(Theme::removed.opacity(kWash).resolve(this), palette().color(QPalette::Window));
}

QColor ErrorCard::textColor() const
{
    // The theme's red, moved away from the wash until it reads there.
    const QColor fill = fillColor();
    QColor c = Theme::removed.resolve(this).toRgb();
    float h = 0, s = 0, l = 0;
    c.getHslF(&h, &s, &l);
    // Text on a light fill goes darker and on a dark fill lighter, by 0.01 of lightness a step.
    // The loop also stops at either end of the range, so it finishes even if the contrast is not
    // reached.
    const bool darken = fill.lightnessF() > 0.5;
    while (ControlColors::contrast(c, fill) < kReadable && l > 0 && l < 1) {
        l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
        // In whole 8-bit channels, as TextColor keeps it: the contrast is measured on the
        // colour that is drawn.
        c = QColor::fromRgba(QColor::fromHslF(h, s, l).rgba());
    }
    return c;
}

void ErrorCard::restyle()
{
    // Made readable on this card's fill, so it is worked out again here on every restyle.
    const QColor color = textColor();
    for (QLabel* label : {m_heading, m_text})
        TextColor::set(label, color);
    update();
}

void ErrorCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel, so that the one-pixel pen, centred on the path, is not cut off at the
    // widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, fillColor());
    p.setPen(QPen(Theme::removed.opacity(kEdge).resolve(this), 1));
    p.drawPath(path);
}
