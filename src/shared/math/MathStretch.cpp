/*
 * Picks or builds a glyph of a wanted length along one axis. Both directions walk the font's
 * variants and take the first that is long enough, so the order of that list decides the result;
 * if none fits, they ask for the assembly's parts and join them. A glyph without parts gets the
 * last variant listed, even when that is shorter than asked.
 */
#include "shared/math/MathStretch.h"

#include "shared/math/MathFont.h"

#include <algorithm>

namespace {

MathBox assemble(const MathFont& font, const std::vector<MathFont::Part>& parts, qreal size, qreal scale,
                 bool horizontal)
{
    const qreal minOverlap = font.minConnectorOverlap(horizontal) * scale;
    // The fewest repetitions of the extenders that reach the size with the least overlap.
    std::vector<MathFont::Part> sequence;
    // With two fixed ends and one extender, each 10 long, a least overlap of 1 and a size of 40,
    // one repeat gives 30 - 2 = 28, two give 40 - 3 = 37 and three give 50 - 4 = 46, which stops
    // the loop. The surplus of 10 over 4 joints then makes the wanted overlap 2.5. The cap of 64
    // ends the loop when parts have no extender and can never grow.
    for (int repeats = 1; repeats <= 64; ++repeats) {
        sequence.clear();
        for (const MathFont::Part& part : parts) {
            for (int k = 0; k < (part.extender ? repeats : 1); ++k)
                sequence.push_back(part);
        }
        qreal full = 0;
        for (const MathFont::Part& part : sequence)
            full += part.fullAdvance * scale;
        if (full - qreal(sequence.size() - 1) * minOverlap >= size)
            break;
    }
    qreal full = 0;
    for (const MathFont::Part& part : sequence)
        full += part.fullAdvance * scale;
    // Counting at least two pieces keeps the divisor at 1 or more when the sequence is a single
    // piece.
    const qreal joints = qreal(std::max<size_t>(sequence.size(), 2) - 1);
    const qreal wanted = std::max(minOverlap, (full - size) / joints);

    MathBox box;
    qreal position = 0;
    for (size_t k = 0; k < sequence.size(); ++k) {
        const MathFont::Part& part = sequence[k];
        const quint32 glyph = part.glyph;
        const MathFont::Metrics m = font.metrics(glyph);
        if (horizontal) {
            box.glyphs.push_back({glyph, position, 0, scale});
            box.height = std::max(box.height, m.ascent * scale);
            box.depth = std::max(box.depth, m.descent * scale);
        } else {
            // Each piece stands with the bottom of its ink at the running position.
            box.glyphs.push_back({glyph, 0, -(position + m.descent * scale), scale});
            box.width = std::max(box.width, m.advance * scale);
        }
        qreal overlap = 0;
        if (k + 1 < sequence.size()) {
            const qreal allowed = std::min(part.endConnector, sequence[k + 1].startConnector) * scale;
            // An overlap may not exceed the shorter of the two facing connectors, yet never falls
            // below the font's minimum. Where the connectors hold it under the wanted value, the
            // result comes out longer than the size.
            overlap = std::min(wanted, std::max(allowed, minOverlap));
        }
        position += part.fullAdvance * scale - overlap;
    }
    if (horizontal)
        box.width = position;
    else
        box.height = position;
    return box;
}

} // namespace

MathBox MathStretch::glyph(const MathFont& font, quint32 glyph, qreal scale)
{
    const MathFont::Metrics m = font.metrics(glyph);
    MathBox box;
    box.width = m.advance * scale;
    box.height = m.ascent * scale;
    box.depth = m.descent * scale;
    box.italic = m.italic * scale;
    box.topAccent = m.topAccent * scale;
    box.single = true;
    box.glyphs.push_back({glyph, 0, 0, scale});
    return box;
}

MathBox MathStretch::vertical(const MathFont& font, quint32 glyph, qreal size, qreal scale)
{
    const auto variants = font.variants(glyph, false);
    for (const MathFont::Variant& variant : variants) {
        const MathFont::Metrics m = font.metrics(variant.glyph);
        if ((m.ascent + m.descent) * scale >= size)
            return MathStretch::glyph(font, variant.glyph, scale);
    }
    // Reached only when every variant is too short; back() below relies on the font listing at
    // least one.
    const auto parts = font.assembly(glyph, false);
    if (parts.empty())
        return MathStretch::glyph(font, variants.back().glyph, scale);
    return assemble(font, parts, size, scale, false);
}

MathBox MathStretch::horizontal(const MathFont& font, quint32 glyph, qreal width, qreal scale)
{
    const auto variants = font.variants(glyph, true);
    for (const MathFont::Variant& variant : variants) {
        if (variant.advance * scale >= width)
            return MathStretch::glyph(font, variant.glyph, scale);
    }
    const auto parts = font.assembly(glyph, true);
    if (parts.empty())
        return MathStretch::glyph(font, variants.back().glyph, scale);
    return assemble(font, parts, width, scale, true);
}
