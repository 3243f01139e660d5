/*
 * Turns Markdown source into the runs and images of a RichTextLabel. The setters store a changed
 * value and call rebuild(), which empties the document and appends the pieces in source order.
 */
#include "shared/markdown/RichText.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/math/MathRenderer.h"
#include "shared/text/InlineMath.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"

RichText::RichText(const QString& source, qreal size, QWidget* parent) : RichText(source, size, {}, parent) {}

RichText::RichText(const QString& source, qreal size, const QTextCharFormat& base, QWidget* parent)
    : RichTextLabel(parent)
    , m_source(source)
    , m_size(size)
    , m_base(base)
{
    setFont(Fonts::ui(size));
    AppearanceFollower::follow(this, [this] { followAppearance(); });
    rebuild();
}

void RichText::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    rebuild();
}

void RichText::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setFont(Fonts::ui(size));
    rebuild();
}

void RichText::setBaseFormat(const QTextCharFormat& base)
{
    if (base == m_base)
        return;
    m_base = base;
    rebuild();
}

void RichText::followAppearance()
{
    // Formula images have their colours drawn in, so a new scheme needs new images. Text without
    // formulas is recoloured in place by the base class, which keeps its selection.
    if (m_hasMath && Appearance::schemeOf(this) != m_scheme)
        rebuild();
}

void RichText::rebuild()
{
    m_scheme = Appearance::schemeOf(this);
    const bool dark = m_scheme == ColorScheme::dark;
    m_hasMath = false;

    QTextCharFormat fallback = m_base;
    QFont mono = Fonts::mono(m_size - 1);
    // The next line overwrites every font property, so a strike-out in the base format has to be
    // carried over first.
    mono.setStrikeOut(m_base.fontStrikeOut());
    fallback.setFont(mono, QTextCharFormat::FontPropertiesAll);

    clear();
    for (const InlineMath::Piece& piece : InlineMath::split(m_source)) {
        if (!piece.isMath()) {
            appendInline(MarkdownParser::inlineRuns(piece.text), m_base);
            continue;
        }
        // Set even when typesetting fails, so a change of scheme tries the formula again.
        m_hasMath = true;
        if (const auto image = MathRenderer::image(piece.text, m_size * mathScale, false, dark))
            appendImage(*image, mathBaselineShift, piece.source(), m_base);
        else
            appendText(piece.text, fallback);
    }
}
