/*
 * Loads the math font once and answers the layout's questions about it. HarfBuzz and QRawFont are
 * opened on the same bytes, both at a size of one unit per font unit, so metrics from one fit
 * outlines from the other. Lookups of glyphs, metrics and outlines fill caches from const methods,
 * which ties even reading to one thread.
 */
#include "shared/math/MathFont.h"

#include "shared/components/UiLog.h"

#include <QFile>

#include <hb-ot.h>
#include <hb.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

hb_direction_t direction(bool horizontal) { return horizontal ? HB_DIRECTION_LTR : HB_DIRECTION_BTT; }

} // namespace

QStringList MathFont::candidatePaths()
{
    return {u"/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf"_s,
            u"/usr/share/fonts/opentype/public/lm-math/latinmodern-math.otf"_s,
            u"/usr/share/fonts/opentype/lmodern/latinmodern-math.otf"_s};
}

MathFont* MathFont::instance(QString* error)
{
    // Tried once: a missing font stays missing for the process, and each formula then
    // fails quickly to the callers' fallbacks.
    static const auto loaded = [] {
        std::pair<std::unique_ptr<MathFont>, QString> result;
        // The constructor is private, so make_unique could not call it.
        auto font = std::unique_ptr<MathFont>(new MathFont);
        QString reason = u"The math font is not installed."_s;
        for (const QString& path : candidatePaths()) {
            if (!QFile::exists(path))
                continue;
            if (font->load(path, &reason))
                result.first = std::move(font);
            // The first file that exists settles the matter: if it fails to load, reason says why
            // and later paths are not tried.
            break;
        }
        if (!result.first) {
            qCWarning(lcUi) << "math font unavailable:" << reason;
            result.second = reason;
        }
        return result;
    }();
    if (!loaded.first && error)
        *error = loaded.second;
    // The static keeps ownership; callers get a plain pointer that they must not delete.
    return loaded.first.get();
}

bool MathFont::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"The math font cannot be read."_s;
        return false;
    }
    // The blob refers to these bytes without copying them, so m_data must stay unchanged for as
    // long as the HarfBuzz objects live.
    m_data = file.readAll();
    m_blob = hb_blob_create(m_data.constData(), static_cast<unsigned>(m_data.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    m_face = hb_face_create(m_blob, 0);
    m_font = hb_font_create(m_face);
    // On this and the later failure the handles stay set, and the destructor releases them.
    if (!hb_ot_math_has_data(m_face)) {
        *error = u"The math font has no math table."_s;
        return false;
    }
    m_unitsPerEm = hb_face_get_upem(m_face);
    // The enum's values serve as indices, so the last one must stay below the size of m_constants.
    for (int k = 0; k <= int(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT); ++k)
        m_constants[size_t(k)] = hb_ot_math_get_constant(m_font, hb_ot_math_constant_t(k));
    // A pixel size equal to the units per em makes the outlines come out in font units, and
    // without hinting their points are not moved to a pixel grid.
    m_raw = QRawFont(m_data, m_unitsPerEm, QFont::PreferNoHinting);
    if (!m_raw.isValid()) {
        *error = u"The math font's outlines cannot be read."_s;
        return false;
    }
    return true;
}

MathFont::~MathFont()
{
    // HarfBuzz accepts null here, so a font whose file could not be opened is destroyed the same
    // way.
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

quint32 MathFont::glyph(char32_t character) const
{
    const auto found = m_glyphs.constFind(character);
    if (found != m_glyphs.constEnd())
        return *found;
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(m_font, character, &glyph))
        glyph = 0;
    // A missing character is cached too, as 0.
    m_glyphs.insert(character, glyph);
    return glyph;
}

MathFont::Metrics MathFont::metrics(quint32 glyph) const
{
    const auto found = m_metrics.constFind(glyph);
    if (found != m_metrics.constEnd())
        return *found;
    Metrics m;
    m.advance = hb_font_get_glyph_h_advance(m_font, glyph);
    hb_glyph_extents_t extents{};
    if (hb_font_get_glyph_extents(m_font, glyph, &extents)) {
        m.ascent = extents.y_bearing;
        // HarfBuzz heights run downwards and are negative: a bearing of 700 with a height of -900
        // reaches down to -200, a descent of 200.
        m.descent = -(extents.y_bearing + extents.height);
    }
    m.italic = hb_ot_math_get_glyph_italics_correction(m_font, glyph);
    m.topAccent = hb_ot_math_get_glyph_top_accent_attachment(m_font, glyph);
    m_metrics.insert(glyph, m);
    return m;
}

std::vector<MathFont::Variant> MathFont::variants(quint32 glyph, bool horizontal) const
{
    std::array<hb_ot_math_glyph_variant_t, 32> buffer{};
    // Goes in as the room in the buffer and comes back as the number written, so at most 32
    // variants are seen.
    unsigned count = buffer.size();
    hb_ot_math_get_glyph_variants(m_font, glyph, direction(horizontal), 0, &count, buffer.data());
    std::vector<Variant> result;
    for (unsigned k = 0; k < count; ++k)
        result.push_back({buffer[k].glyph, qreal(buffer[k].advance)});
    // With no variants listed, the glyph stands for itself, so callers find at least one entry.
    if (result.empty()) {
        const Metrics m = metrics(glyph);
        result.push_back({glyph, horizontal ? m.advance : m.ascent + m.descent});
    }
    return result;
}

std::vector<MathFont::Part> MathFont::assembly(quint32 glyph, bool horizontal) const
{
    std::array<hb_ot_math_glyph_part_t, 16> buffer{};
    unsigned count = buffer.size();
    hb_ot_math_get_glyph_assembly(m_font, glyph, direction(horizontal), 0, &count, buffer.data(), nullptr);
    std::vector<Part> result;
    // A glyph without an assembly leaves count at 0 and gives an empty list.
    for (unsigned k = 0; k < count; ++k) {
        const auto& part = buffer[k];
        result.push_back({part.glyph, qreal(part.start_connector_length), qreal(part.end_connector_length),
                          qreal(part.full_advance), bool(part.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER)});
    }
    return result;
}

qreal MathFont::minConnectorOverlap(bool horizontal) const
{
    return hb_ot_math_get_min_connector_overlap(m_font, direction(horizontal));
}

// The reference points into the cache, and a later insertion may move its entries; use it before
// asking for another glyph.
const QPainterPath& MathFont::outline(quint32 glyph) const
{
    auto found = m_outlines.find(glyph);
    if (found == m_outlines.end())
        found = m_outlines.insert(glyph, m_raw.pathForGlyph(glyph));
    return *found;
}
