/*
 * Serves a formula's image from a cache keyed by source, size, mode and appearance, and runs the
 * current typesetter on a miss. Typesetter and cache live in one static that the functions share
 * without a lock, so replacing the typesetter empties the cache in the same call. A failed or null
 * result goes back as no value and is not stored.
 */
#include "shared/math/MathRenderer.h"

#include "shared/math/TexTypesetter.h"

#include <QCache>

#include <charconv>

using namespace Qt::StringLiterals;

namespace {

// The largest formula the typesetter draws is kept like any other, beside a few more.
static_assert(TexTypesetter::maxPixels * 4 <= MathRenderer::cacheBytes / 4);

struct State {
    std::unique_ptr<MathTypesetter> typesetter = std::make_unique<TexTypesetter>();
    // Costs in kibibytes, so that large images cannot overflow the int cost.
    QCache<QString, QImage> cache{int(MathRenderer::cacheBytes / 1024)};
};

State& state()
{
    static State s;
    return s;
}

} // namespace

QString MathRenderer::decimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // std::to_chars writes 12.0 as "12", which gains its ".0" here; 1e+30 keeps its exponent form,
    // and the "n" catches inf and nan.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"n"_s))
        text += u".0"_s;
    return text;
}

QString MathRenderer::cacheKey(const QString& latex, qreal fontSize, bool display, bool dark)
{
    // The source goes last because it may hold "|" itself; the fields before it cannot.
    return QStringList{display ? u"D"_s : u"T"_s, decimal(fontSize),
                       dark ? u"true"_s : u"false"_s, latex}
        .join(u'|');
}

QColor MathRenderer::textColor(bool dark)
{
    return QColor::fromRgbF(dark ? 0.93f : 0.1f, dark ? 0.93f : 0.1f, dark ? 0.93f : 0.1f, 1.0f);
}

std::optional<QImage> MathRenderer::image(const QString& latex, qreal fontSize, bool display, bool dark)
{
    State& s = state();
    const QString key = cacheKey(latex, fontSize, display, dark);
    if (const QImage* cached = s.cache.object(key))
        return *cached;
    auto result = s.typesetter->typeset(latex, fontSize, textColor(dark),
                                        display ? MathTypesetter::Style::display : MathTypesetter::Style::text);
    const QImage* typeset = std::get_if<QImage>(&result);
    if (!typeset || typeset->isNull())
        return std::nullopt;
    const QImage image = *typeset;
    // The cache owns this heap copy and may drop it at once, so the local image is what is
    // returned. The added 1 gives images under a kibibyte a cost too.
    s.cache.insert(key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
    return image;
}

void MathRenderer::setTypesetter(std::unique_ptr<MathTypesetter> typesetter)
{
    State& s = state();
    s.typesetter = typesetter ? std::move(typesetter) : std::make_unique<TexTypesetter>();
    s.cache.clear();
}

MathTypesetter& MathRenderer::typesetter() { return *state().typesetter; }
