/*
 * Sets the parts of a compound atom through the layout, then places them in one box by the font's
 * MATH constants. Shifts are worked out as positive distances from the baseline, and upward ones
 * are negated when a part is added, because y grows downwards there. Since add leaves the extents
 * alone, the methods compute them or carry them over from the inner box. Signs and braces that
 * grow are sized to the material they cover, so that material has to be set first.
 */
#include "shared/math/MathConstructs.h"

#include "shared/math/MathFont.h"
#include "shared/math/MathStretch.h"

#include <hb-ot.h>

#include <algorithm>
#include <cmath>

MathBox MathConstructs::fraction(const MathAtom& atom, MathLayout::Style outer)
{
    // A negative atom.style keeps the surrounding level; crampedness is inherited either way.
    const MathLayout::Style style = atom.style >= 0 ? MathLayout::Style{atom.style, outer.cramped} : outer;
    const bool display = style.level == 0;
    const MathBox numerator = m_layout.list(atom.body, style.numerator());
    const MathBox denominator = m_layout.list(atom.second, style.denominator());
    auto c = [&](int which) { return m_layout.constant(which, style); };
    const qreal axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT);

    qreal up = 0;
    qreal down = 0;
    const qreal thickness = atom.rule ? c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS) : 0;
    if (atom.rule) {
        up = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                       : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP);
        down = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                         : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN);
        const qreal gapAbove = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                         : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN);
        const qreal gapBelow = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                         : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN);
        // The font's shift is a minimum, raised until the numerator's lowest point clears the rule
        // by gapAbove. With axis 250, thickness 40, gap 40 and depth 200, up is at least 250 + 20
        // + 40 + 200 = 510.
        up = std::max(up, axis + thickness / 2 + gapAbove + numerator.depth);
        // The axis lies above the baseline, so it is taken off here where it was added for the
        // numerator.
        down = std::max(down, gapBelow + denominator.height - axis + thickness / 2);
    } else {
        up = c(display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP);
        down = c(display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                         : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN);
        const qreal minimum = c(display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN : HB_OT_MATH_CONSTANT_STACK_GAP_MIN);
        // Without a rule, the numerator's bottom is compared with the denominator's top. For up
        // 400, depth 100, height 600 and down 350 the gap is 300 - 250 = 50; a minimum of 120 then
        // moves both parts 35 further apart.
        const qreal gap = (up - numerator.depth) - (denominator.height - down);
        if (gap < minimum) {
            up += (minimum - gap) / 2;
            down += (minimum - gap) / 2;
        }
    }

    // TeX's null delimiters: a little room on either side of a bare fraction.
    const bool delimited = atom.left || atom.right;
    // With a delimiter on one side, the missing one still comes from m_layout.delimiter as the
    // same 0.12 em of blank.
    const qreal pad = delimited ? 0 : 0.12 * m_layout.em(style);
    const qreal width = std::max(numerator.width, denominator.width);
    MathBox box;
    box.width = width + 2 * pad;
    box.add(numerator, pad + (width - numerator.width) / 2, -up);
    box.add(denominator, pad + (width - denominator.width) / 2, down);
    box.height = up + numerator.height;
    box.depth = down + denominator.depth;
    if (atom.rule) {
        box.rules.push_back(QRectF(pad, -(axis + thickness / 2), width, thickness));
        // render sizes the image from the extents, so the rule must lie within them.
        box.height = std::max(box.height, axis + thickness / 2);
        box.depth = std::max(box.depth, thickness / 2 - axis);
    }
    if (!delimited)
        return box;
    // Needs the final height and depth of the stack, rule included.
    const qreal size = m_layout.delimiterSize(box.height, box.depth, style);
    MathBox result = m_layout.delimiter(atom.left, size, style);
    result.append(box);
    result.append(m_layout.delimiter(atom.right, size, style));
    return result;
}

MathBox MathConstructs::radical(const MathAtom& atom, MathLayout::Style style)
{
    const MathBox body = m_layout.list(atom.body, style.crampedForm());
    auto c = [&](int which) { return m_layout.constant(which, style); };
    const qreal thickness = c(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS);
    qreal gap = c(style.level == 0 ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                   : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP);
    const qreal target = body.height + body.depth + gap + thickness;
    const MathBox sign = MathStretch::vertical(m_font, m_layout.glyphOf(0x221A), target, m_layout.scale(style));
    const qreal signSize = sign.height + sign.depth;
    // The sign may come out taller than asked. Half the surplus widens the gap and the rest hangs
    // below: a target of 1000 and a sign of 1100 add 50 to the gap and leave 50 under the body.
    if (signSize > target)
        gap += (signSize - target) / 2;
    const qreal top = body.height + gap + thickness;
    // Moves the sign so that its top edge meets the top of the rule.
    const qreal lift = top - sign.height;

    MathBox result;
    qreal x = 0;
    result.height = top + c(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER);
    result.depth = std::max(body.depth, sign.depth - lift);
    if (!atom.second.empty()) {
        const MathBox index = m_layout.list(atom.second, MathLayout::Style{3, false});
        // constant() has scaled this percentage as if it were a length, so the scale is divided
        // out again. A raise of 60 percent on a sign of 1000 units is 600.
        const qreal raise = c(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / m_layout.scale(style) / 100 * signSize;
        // The raise counts from the sign's lowest point to the index's lowest point; adding the
        // index's depth gives its baseline.
        const qreal baseline = -(sign.depth - lift) + raise + index.depth;
        const qreal before = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE);
        result.add(index, before, -baseline);
        result.height = std::max(result.height, baseline + index.height);
        // The kern after the index may be negative, to tuck it into the sign. The clamp keeps the
        // sign from starting left of the origin.
        x = std::max<qreal>(0, before + index.width + c(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE));
    }
    result.add(sign, x, -lift);
    x += sign.width;
    result.rules.push_back(QRectF(x, -top, body.width, thickness));
    result.add(body, x, 0);
    result.width = x + body.width;
    return result;
}

MathBox MathConstructs::accent(const MathAtom& atom, MathLayout::Style style)
{
    const MathBox base = m_layout.list(atom.body, style.crampedForm());
    const quint32 glyph = m_layout.glyphOf(atom.character);
    const MathBox mark = atom.stretchy ? MathStretch::horizontal(m_font, glyph, base.width, m_layout.scale(style))
                                       : MathStretch::glyph(m_font, glyph, m_layout.scale(style));
    // NaN means that the base has no attachment point of its own.
    const qreal baseAttach = std::isnan(base.topAccent) ? base.width / 2 : base.topAccent;
    const qreal markAttach = mark.single && !std::isnan(mark.topAccent) ? mark.topAccent : mark.width / 2;
    // The mark already sits at the right height for a base as tall as the constant, so it rises by
    // the excess alone: with a constant of 450, a base of 700 lifts it by 250 and a base of 400 by
    // nothing.
    const qreal lift = base.height - std::min(base.height, m_layout.constant(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, style));

    // The base's width is kept even under a wider mark, so an accent does not push its neighbours
    // away.
    MathBox result = base;
    result.add(mark, baseAttach - markAttach, -lift);
    result.height = std::max(base.height, mark.height + lift);
    result.single = false;
    result.topAccent = qQNaN();
    return result;
}

MathBox MathConstructs::bar(const MathAtom& atom, MathLayout::Style style)
{
    const bool over = atom.kind == MathAtom::Kind::overline;
    const MathBox body = m_layout.list(atom.body, over ? style.crampedForm() : style);
    auto c = [&](int which) { return m_layout.constant(which, style); };
    MathBox result = body;
    result.single = false;
    result.italic = 0;
    result.topAccent = qQNaN();
    if (over) {
        const qreal thickness = c(HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS);
        const qreal top = body.height + c(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP) + thickness;
        result.rules.push_back(QRectF(0, -top, body.width, thickness));
        // The extra ascender is blank room above the rule: it counts in the height but nothing is
        // drawn there.
        result.height = top + c(HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER);
    } else {
        const qreal thickness = c(HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS);
        const qreal below = body.depth + c(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP);
        // The rectangle starts at its upper edge, here the end of the gap, so the thickness enters
        // the depth afterwards.
        result.rules.push_back(QRectF(0, below, body.width, thickness));
        result.depth = below + thickness + c(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER);
    }
    return result;
}


MathBox MathConstructs::brace(const MathAtom& atom, MathLayout::Style style)
{
    const MathBox body = m_layout.list(atom.body, style);
    const quint32 glyph = m_layout.glyphOf(atom.over ? 0x23DE : 0x23DF);
    const MathBox brace = MathStretch::horizontal(m_font, glyph, body.width, m_layout.scale(style));
    // The stretched brace need not match the body's width exactly, so both are centred in the
    // wider of the two.
    const qreal width = std::max(body.width, brace.width);
    MathBox result;
    result.width = width;
    result.add(body, (width - body.width) / 2, 0);
    result.height = body.height;
    result.depth = body.depth;
    if (atom.over) {
        const qreal gap = m_layout.constant(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN, style);
        // Adding the brace's own depth measures the gap from its lowest point, not from its
        // baseline.
        const qreal baseline = body.height + gap + brace.depth;
        result.add(brace, (width - brace.width) / 2, -baseline);
        result.height = baseline + brace.height;
    } else {
        const qreal gap = m_layout.constant(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN, style);
        const qreal baseline = body.depth + gap + brace.height;
        result.add(brace, (width - brace.width) / 2, baseline);
        result.depth = baseline + brace.depth;
    }
    return result;
}

MathBox MathConstructs::boxed(const MathAtom& atom, MathLayout::Style style)
{
    // As a framed box of display math, with TeX's \fboxsep and \fboxrule.
    const MathBox body = m_layout.list(atom.body, MathLayout::Style{std::min(style.level, 0), false});
    const qreal em = m_layout.em(style);
    const qreal pad = 0.3 * em;
    const qreal rule = 0.04 * em;
    MathBox result;
    // With an em of 1000, pad and rule take 300 + 40 on each side, so the width grows by 680.
    result.width = body.width + 2 * (pad + rule);
    result.height = body.height + pad + rule;
    result.depth = body.depth + pad + rule;
    result.add(body, pad + rule, 0);
    const qreal top = -result.height;
    const qreal total = result.height + result.depth;
    // The four rules lie inside the extents, with the side ones running the full height through
    // the corners.
    result.rules.push_back(QRectF(0, top, result.width, rule));
    result.rules.push_back(QRectF(0, result.depth - rule, result.width, rule));
    result.rules.push_back(QRectF(0, top, rule, total));
    result.rules.push_back(QRectF(result.width - rule, top, rule, total));
    return result;
}

MathBox MathConstructs::stack(const MathAtom& atom, MathLayout::Style style)
{
    const MathBox base = m_layout.list(atom.body, style);
    const MathBox label = m_layout.list(atom.second, style.sup());
    auto c = [&](int which) { return m_layout.constant(which, style); };
    const qreal width = std::max(base.width, label.width);
    MathBox result;
    result.width = width;
    result.add(base, (width - base.width) / 2, 0);
    result.height = base.height;
    result.depth = base.depth;
    if (atom.over) {
        // Two minimums compete: the clear gap, and the rise of the label's baseline. With 100, 200
        // and a label depth of 50 the gap is max(100, 150) = 150, which puts the label's baseline
        // 200 above the base.
        const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN),
                                   c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN) - label.depth);
        const qreal shift = base.height + gap + label.depth;
        result.add(label, (width - label.width) / 2, -shift);
        result.height = shift + label.height;
    } else {
        // Mirrors the case above; the label's height now faces the base, so it takes the place of
        // the depth.
        const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN),
                                   c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN) - label.height);
        const qreal shift = base.depth + gap + label.height;
        result.add(label, (width - label.width) / 2, shift);
        result.depth = shift + label.depth;
    }
    return result;
}

MathBox MathConstructs::negated(const MathAtom& atom, MathLayout::Style style)
{
    MathBox result = m_layout.list(atom.body, style);
    const MathBox slash = MathStretch::glyph(m_font, m_layout.glyphOf(u'/'), m_layout.scale(style));
    // The slash is centred on the symbol and the symbol's width stays, so spacing around it is
    // that of the plain symbol.
    result.add(slash, (result.width - slash.width) / 2, 0);
    result.height = std::max(result.height, slash.height);
    result.depth = std::max(result.depth, slash.depth);
    // Two glyphs now, so scripts go by the box instead of a lone character.
    result.single = false;
    result.italic = 0;
    return result;
}
