/*
 * Turns a formula's atoms into one box by recursion. list sets the atoms, settles their classes
 * and joins the boxes with the spaces those classes call for; atom picks the method for a kind and
 * attaches scripts, and inner formulas go through list again. The style travels down by value, its
 * level running from 0 for display and 1 for text to 2 and 3 for the script sizes. Delimiters
 * inside an enclosure depend on m_middleSize, which leftRight sets and restores around its
 * content.
 */
#include "shared/math/MathLayout.h"

#include "shared/math/MathArray.h"
#include "shared/math/MathConstructs.h"
#include "shared/math/MathFont.h"
#include "shared/math/MathStretch.h"

#include <hb-ot.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Thrown from any depth of the recursion when a character has no glyph. The type is local to this
// source file, so the recursion has to be entered through layout, which catches it.
struct Failure {
    QString message;
};

// Space between two adjacent atoms, by their classes, in TeX's table: 1 thin, 2 medium,
// 3 thick; negative only in display and text style.
constexpr int spacing[8][8] = {
    /* ord   */ {0, 1, -2, -3, 0, 0, 0, -1},
    /* op    */ {1, 1, 0, -3, 0, 0, 0, -1},
    /* bin   */ {-2, -2, 0, 0, -2, 0, 0, -2},
    /* rel   */ {-3, -3, 0, 0, -3, 0, 0, -3},
    /* open  */ {0, 0, 0, 0, 0, 0, 0, 0},
    /* close */ {0, 1, -2, -3, 0, 0, 0, -1},
    /* punct */ {-1, -1, 0, -1, -1, -1, -1, -1},
    /* inner */ {-1, 1, -2, -3, -1, 0, -1, -1},
};

// A bin before a bin counts as well: in a + + b the first plus stays an operator and the second
// becomes a sign.
bool beforeBinaryIsOrdinary(MathClass c)
{
    return c == MathClass::bin || c == MathClass::op || c == MathClass::rel || c == MathClass::open
        || c == MathClass::punct;
}

} // namespace

std::variant<MathBox, QString> MathLayout::layout(const MathList& list, bool display)
{
    try {
        return this->list(list, Style{display ? 0 : 1, false});
    } catch (const Failure& failure) {
        return failure.message;
    }
}

qreal MathLayout::scale(Style style) const
{
    // Display and text share the full size; a scale-down of 70 percent would give 0.7 for level 2.
    if (style.level <= 1)
        return 1;
    return m_font.constant(style.level == 2 ? HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN
                                            : HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN)
        / 100;
}

// Scales whatever it is given, percentages included, so a caller that wants a percentage has to
// divide the scale out.
qreal MathLayout::constant(int which, Style style) const { return m_font.constant(which) * scale(style); }

qreal MathLayout::em(Style style) const { return m_font.unitsPerEm() * scale(style); }

quint32 MathLayout::glyphOf(char32_t character) const
{
    const quint32 glyph = m_font.glyph(character);
    // Glyph 0 is the font's placeholder for a missing character; failing here keeps it out of the
    // formula.
    if (!glyph)
        throw Failure{u"The math font has no %1."_s.arg(QString::fromUcs4(&character, 1))};
    return glyph;
}

// Works in three passes: set the atoms, settle their classes, then join the boxes. A class can
// change because of the atom that follows, so no space can be chosen while the atoms are still
// being set.
MathBox MathLayout::list(const MathList& list, Style style)
{
    struct Item {
        MathBox box;
        MathClass cls;
        bool atom;
        Style style;
    };
    std::vector<Item> items;
    items.reserve(list.size());
    Style current = style;
    for (const MathAtom& atom : list) {
        // An empty styled atom is a switch: it changes the style for the rest of this list and
        // leaves no item behind, so it does not come between two atoms' spacing.
        if (atom.kind == MathAtom::Kind::styled && atom.body.empty()) {
            current = Style{atom.style, current.cramped};
            continue;
        }
        if (atom.kind == MathAtom::Kind::space) {
            MathBox space;
            // Sizes count in mu, 18 to the em: a size of 9 at an em of 1000 gives 500.
            space.width = atom.size * em(current) / 18;
            // Marked as no atom, so the neighbours on either side still see each other and their
            // class spacing comes on top of this width.
            items.push_back({std::move(space), MathClass::ord, false, current});
            continue;
        }
        items.push_back({this->atom(atom, current), atom.cls, true, current});
    }

    // A binary operator with nothing to combine on either side is an ordinary symbol.
    int previous = -1;
    for (int k = 0; k < int(items.size()); ++k) {
        if (!items[size_t(k)].atom)
            continue;
        MathClass& cls = items[size_t(k)].cls;
        // Looks back: a minus at the start of the list, or after the relation in a = -b, is a
        // sign.
        if (cls == MathClass::bin && (previous < 0 || beforeBinaryIsOrdinary(items[size_t(previous)].cls)))
            cls = MathClass::ord;
        // Looks back from what follows: in (a+) the plus has nothing on its right, which shows
        // only once the closing atom is reached.
        if ((cls == MathClass::rel || cls == MathClass::close || cls == MathClass::punct) && previous >= 0
            && items[size_t(previous)].cls == MathClass::bin)
            items[size_t(previous)].cls = MathClass::ord;
        previous = k;
    }
    // The last atom has no successor to demote it in the loop.
    if (previous >= 0 && items[size_t(previous)].cls == MathClass::bin)
        items[size_t(previous)].cls = MathClass::ord;

    MathBox result;
    previous = -1;
    for (Item& item : items) {
        if (item.atom && previous >= 0) {
            // The left atom picks the row and the right one the column. An ord before a bin reads
            // -2: 4 mu, or 222 units at an em of 1000, in display and text, and nothing in
            // scripts.
            const int space = spacing[int(items[size_t(previous)].cls)][int(item.cls)];
            if (space > 0 || (space < 0 && item.style.level <= 1)) {
                static constexpr qreal mu[] = {0, 3, 4, 5};
                result.width += mu[std::abs(space)] * em(item.style) / 18;
            }
        }
        // append places the box at the current width, so the space has to be added before it.
        result.append(item.box);
        if (item.atom)
            previous = int(&item - items.data());
    }
    // append does not carry these traits over. A list of one atom hands them on, so that a
    // character in braces takes accents and scripts like the bare one.
    if (items.size() == 1 && items.front().atom) {
        result.single = items.front().box.single;
        result.italic = items.front().box.italic;
        result.topAccent = items.front().box.topAccent;
    }
    return result;
}

MathBox MathLayout::atom(const MathAtom& atom, Style style)
{
    using K = MathAtom::Kind;
    MathBox nucleus;
    switch (atom.kind) {
    case K::symbol: nucleus = symbol(atom, style); break;
    case K::word: nucleus = word(atom.text, style); break;
    case K::group:
    case K::styled: {
        // Here the style holds for the body alone, unlike the empty switch that list handles.
        const Style inner = atom.kind == K::styled ? Style{atom.style, style.cramped} : style;
        nucleus = list(atom.body, inner);
        break;
    }
    case K::fraction: nucleus = MathConstructs(*this, m_font).fraction(atom, style); break;
    case K::radical: nucleus = MathConstructs(*this, m_font).radical(atom, style); break;
    case K::accent: nucleus = MathConstructs(*this, m_font).accent(atom, style); break;
    case K::overline:
    case K::underline: nucleus = MathConstructs(*this, m_font).bar(atom, style); break;
    case K::leftRight: nucleus = leftRight(atom, style); break;
    case K::array: nucleus = MathArray(*this).layout(atom, style); break;
    case K::brace: nucleus = MathConstructs(*this, m_font).brace(atom, style); break;
    case K::boxed: nucleus = MathConstructs(*this, m_font).boxed(atom, style); break;
    case K::stack: nucleus = MathConstructs(*this, m_font).stack(atom, style); break;
    case K::negated: nucleus = MathConstructs(*this, m_font).negated(atom, style); break;
    case K::space:
        nucleus.width = atom.size * em(style) / 18;
        break;
    case K::middle:
        // A negative size means it is not known yet, as in the first pass of leftRight; the
        // delimiter then takes no room and cannot affect the measuring.
        if (m_middleSize >= 0)
            nucleus = delimiter(atom.character, m_middleSize, style);
        break;
    case K::bigDelim:
        // As plain TeX: the delimiter that would enclose a strut of the size.
        nucleus = delimiter(atom.character, delimiterSize(atom.size * em(style), 0, style), style);
        break;
    }

    // For operators, limits of 1 forces scripts above and below, and -1 does so at display level
    // alone; otherwise they go to the side.
    const bool aboveBelow = atom.cls == MathClass::op && (atom.limits == 1 || (atom.limits == -1 && style.level == 0));
    if (!atom.hasSup && !atom.hasSub) {
        // With no scripts to place, the italic correction becomes plain width so that the next
        // atom clears the slant. It is zeroed so as not to be counted twice; with scripts it stays
        // for scripts or limits to use.
        if (nucleus.single && !atom.largeOperator) {
            nucleus.width += nucleus.italic;
            nucleus.italic = 0;
        }
        return nucleus;
    }
    return aboveBelow ? limits(std::move(nucleus), atom, style) : scripts(std::move(nucleus), atom, style);
}

MathBox MathLayout::symbol(const MathAtom& atom, Style style)
{
    const quint32 glyph = glyphOf(atom.character);
    if (!atom.largeOperator)
        return MathStretch::glyph(m_font, glyph, scale(style));
    MathBox box = MathStretch::glyph(m_font, glyph, scale(style));
    if (style.level == 0) {
        const qreal minimum = constant(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT, style);
        // The variants come smallest first, so the first that reaches the minimum is the least
        // enlarged; if none does, box is left holding the largest.
        for (const MathFont::Variant& variant : m_font.variants(glyph, false)) {
            box = MathStretch::glyph(m_font, variant.glyph, scale(style));
            if (box.height + box.depth >= minimum)
                break;
        }
    }
    // Large operators sit centred on the axis, and their scripts attach to the box.
    const qreal shift = (box.height - box.depth) / 2 - constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, style);
    // A positive shift moves the glyph down. Height 900, depth 100 and axis 250 give 400 - 250 =
    // 150, so the box becomes 750 and 250, with its middle 250 above the baseline.
    box.glyphs.front().y += shift;
    box.height -= shift;
    box.depth += shift;
    box.single = false;
    return box;
}

MathBox MathLayout::word(const QString& text, Style style)
{
    MathBox box;
    const qreal k = scale(style);
    for (const char32_t c : text.toUcs4()) {
        if (c == u' ' || c == 0x2009) {
            // Asked of the font directly, as glyphOf would fail the whole formula for a missing
            // space; a third of an em then stands in.
            const quint32 space = m_font.glyph(u' ');
            box.width += c == 0x2009 ? em(style) / 6 : space ? m_font.metrics(space).advance * k : em(style) / 3;
            continue;
        }
        box.append(MathStretch::glyph(m_font, glyphOf(c), k));
    }
    box.single = false;
    return box;
}

MathBox MathLayout::scripts(MathBox nucleus, const MathAtom& atom, Style style)
{
    const MathBox sup = atom.hasSup ? list(atom.sup, style.sup()) : MathBox{};
    const MathBox sub = atom.hasSub ? list(atom.sub, style.sub()) : MathBox{};
    auto c = [&](int which) { return constant(which, style); };

    qreal shiftUp = 0;
    qreal shiftDown = 0;
    // Scripts on a lone character start from the font's standard shifts. On anything else they
    // hang from the top and bottom edges, so a tall bracket carries its superscript high.
    if (!nucleus.single) {
        shiftUp = nucleus.height - c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX);
        shiftDown = nucleus.depth + c(HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN);
    }
    if (atom.hasSup) {
        const qreal up = c(style.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                         : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP);
        // The last term keeps a deep superscript's lowest point from sinking below the font's
        // minimum.
        shiftUp = std::max({shiftUp, up, sup.depth + c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN)});
    }
    if (atom.hasSub && !atom.hasSup) {
        shiftDown = std::max({shiftDown, c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN),
                              sub.height - c(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX)});
    }
    if (atom.hasSub && atom.hasSup) {
        shiftDown = std::max(shiftDown, c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN));
        // Room between the superscript's bottom and the subscript's top. With shiftUp 400, sup
        // depth 100, sub height 450 and shiftDown 250 it is 300 - 200 = 100; a minimum of 160
        // moves the subscript down to 310.
        const qreal gap = (shiftUp - sup.depth) - (sub.height - shiftDown);
        const qreal minimum = c(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN);
        if (gap < minimum) {
            shiftDown += minimum - gap;
            // If the superscript's bottom is still low, both scripts rise together and the gap
            // stays. Continuing the numbers, a constant of 350 lifts by 50, to shifts of 450 and
            // 260, and the gap is still 160.
            const qreal lift = c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT) - (shiftUp - sup.depth);
            if (lift > 0) {
                shiftUp += lift;
                shiftDown -= lift;
            }
        }
    }

    MathBox result = nucleus;
    result.single = false;
    result.italic = 0;
    result.topAccent = qQNaN();
    const qreal x = nucleus.width;
    qreal scriptsWidth = 0;
    if (atom.hasSup) {
        // A superscript clears the slant of an italic letter; on a large operator the
        // subscript tucks under it instead.
        const qreal supX = atom.largeOperator ? x : x + nucleus.italic;
        result.add(sup, supX, -shiftUp);
        result.height = std::max(result.height, sup.height + shiftUp);
        result.depth = std::max(result.depth, sup.depth - shiftUp);
        // Measured from the nucleus's right edge. Both scripts start near it, so the wider one
        // decides, and the start value of 0 keeps a tucked subscript from narrowing the box.
        scriptsWidth = std::max(scriptsWidth, supX - x + sup.width);
    }
    if (atom.hasSub) {
        const qreal subX = atom.largeOperator ? x - nucleus.italic : x;
        result.add(sub, subX, shiftDown);
        result.height = std::max(result.height, sub.height - shiftDown);
        result.depth = std::max(result.depth, sub.depth + shiftDown);
        scriptsWidth = std::max(scriptsWidth, subX - x + sub.width);
    }
    result.width = x + scriptsWidth + c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT);
    return result;
}

MathBox MathLayout::limits(MathBox nucleus, const MathAtom& atom, Style style)
{
    const MathBox sup = atom.hasSup ? list(atom.sup, style.sup()) : MathBox{};
    const MathBox sub = atom.hasSub ? list(atom.sub, style.sub()) : MathBox{};
    auto c = [&](int which) { return constant(which, style); };
    const qreal width = std::max({nucleus.width, sup.width, sub.width});
    const qreal italic = nucleus.italic;

    MathBox result;
    result.width = width;
    result.add(nucleus, (width - nucleus.width) / 2, 0);
    result.height = nucleus.height;
    result.depth = nucleus.depth;
    if (atom.hasSup) {
        // The larger of the clear gap and what the baseline's rise leaves after the script's
        // depth; a deep script falls back on the clear gap.
        const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN),
                                   c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN) - sup.depth);
        const qreal shift = nucleus.height + gap + sup.depth;
        // The limits follow the slant of the operator: with an italic correction of 200 the upper
        // one moves 100 to the right and the lower one 100 to the left of centre.
        result.add(sup, (width - sup.width + italic) / 2, -shift);
        result.height = shift + sup.height;
    }
    if (atom.hasSub) {
        const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN),
                                   c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN) - sub.height);
        const qreal shift = nucleus.depth + gap + sub.height;
        result.add(sub, (width - sub.width - italic) / 2, shift);
        result.depth = shift + sub.depth;
    }
    return result;
}

qreal MathLayout::delimiterSize(qreal height, qreal depth, Style style) const
{
    // TeX's \delimiterfactor 901 and \delimitershortfall 5pt.
    const qreal axis = constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, style);
    // Delimiters are centred on the axis, so the side that reaches farther from it sets both
    // halves.
    const qreal half = std::max(height - axis, depth + axis);
    // At an em of 1000, a half of 1000 gives max(1802, 1500) = 1802. For a half of 3000 the fixed
    // shortfall takes over: max(5406, 5500) = 5500.
    return std::max(2 * half * 0.901, 2 * half - 0.5 * em(style));
}

MathBox MathLayout::delimiter(char32_t character, qreal size, Style style) const
{
    // Zero stands for an absent delimiter, which still takes a little width.
    if (!character) {
        MathBox empty;
        empty.width = 0.12 * em(style);
        return empty;
    }
    MathBox box = MathStretch::vertical(m_font, glyphOf(character), size, scale(style));
    const qreal shift = (box.height - box.depth) / 2 - constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, style);
    // A tall delimiter may consist of several pieces, so they all move together to centre it on
    // the axis.
    for (MathBox::Glyph& glyph : box.glyphs)
        glyph.y += shift;
    box.height -= shift;
    box.depth += shift;
    box.single = false;
    box.italic = 0;
    return box;
}

MathBox MathLayout::leftRight(const MathAtom& atom, Style style)
{
    // A \middle sets its enclosure twice; each enclosure inside is set once and kept, so
    // that nested ones do not multiply the work.
    const auto key = std::make_tuple(&atom, style.level, style.cramped);
    if (const auto found = m_enclosures.find(key); found != m_enclosures.end())
        return found->second;
    // An enclosure inside another must not use the outer size while measuring its own content; the
    // outer value returns afterwards for the delimiters that follow there.
    const qreal saved = m_middleSize;
    m_middleSize = -1;
    MathBox content = list(atom.body, style);
    const qreal size = delimiterSize(content.height, content.depth, style);
    const bool middles = std::any_of(atom.body.begin(), atom.body.end(),
                                     [](const MathAtom& a) { return a.kind == MathAtom::Kind::middle; });
    if (middles) {
        // The size comes from the first pass, with the middle delimiters blank, and is not
        // measured again after they are drawn.
        m_middleSize = size;
        content = list(atom.body, style);
    }
    m_middleSize = saved;
    // Both outer delimiters get the same size as the middle ones, so they match in height even
    // where one side is absent.
    MathBox result = delimiter(atom.left, size, style);
    result.append(content);
    result.append(delimiter(atom.right, size, style));
    m_enclosures.emplace(key, result);
    return result;
}
