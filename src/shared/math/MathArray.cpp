/*
 * Lays out an array in two passes. The first sets the cells through MathLayout and collects the
 * widest cell of each column and the height and depth of each row; the second turns these into
 * column positions, baselines and rule positions. Only then are the cells and rules placed in one
 * box, centred on the math axis, and the delimiters sized to fit it.
 */
#include "shared/math/MathArray.h"

#include <hb-ot.h>

#include <algorithm>

// A row may have fewer cells than atom.columns has entries but not more, since widths and columns
// are indexed by cell. The rowSpace and hlines lists may be short: absent entries mean no extra
// space and no rule.
MathBox MathArray::layout(const MathAtom& atom, MathLayout::Style style)
{
    // Cells keep their own style, unless the array itself is in a script.
    const MathLayout::Style cellStyle{style.level >= 2 ? style.level : std::max(atom.style, 0), false};
    // Gaps, rules and struts scale with the cells' style, while the axis and the delimiters below
    // use the style around the array.
    const qreal em = m_layout.em(cellStyle);
    const qreal rule = 0.04 * em;
    const qreal gap = atom.columnGap * em;
    // TeX's struts: 70 % and 30 % of a 1.2 em baseline distance, times the array stretch.
    const qreal strutHeight = 0.7 * 1.2 * atom.stretch * em;
    // At stretch 1 the strut is 0.84 em above and 0.36 em below the baseline, so plain rows
    // without extra space have baselines 1.2 em apart.
    const qreal strutDepth = 0.3 * 1.2 * atom.stretch * em;
    const size_t columns = atom.columns.size();

    std::vector<std::vector<MathBox>> boxes;
    std::vector<qreal> widths(columns, 0);
    std::vector<qreal> heights;
    std::vector<qreal> depths;
    for (size_t r = 0; r < atom.cells.size(); ++r) {
        std::vector<MathBox> row;
        qreal height = strutHeight;
        qreal depth = strutDepth;
        for (size_t c = 0; c < atom.cells[r].size(); ++c) {
            row.push_back(m_layout.list(atom.cells[r][c], cellStyle));
            widths[c] = std::max(widths[c], row.back().width);
            height = std::max(height, row.back().height);
            depth = std::max(depth, row.back().depth);
        }
        // Space between rows is added to the depth of the upper one, so the last row gets none and
        // the array does not end in a blank strip.
        if (r + 1 < atom.cells.size())
            depth += atom.jot * em + (r < atom.rowSpace.size() ? atom.rowSpace[r] * em : 0);
        boxes.push_back(std::move(row));
        heights.push_back(height);
        depths.push_back(depth);
    }

    MathBox box;
    std::vector<qreal> columnX(columns, 0);
    std::vector<qreal> ruleX;
    qreal x = 0;
    for (size_t c = 0; c < columns; ++c) {
        // In aligned, the two halves of a pair meet without a gap.
        const qreal before = c == 0 ? (atom.outerPadding ? gap / 2 : 0)
                                    : (atom.alignedPairs && c % 2 == 1 ? 0 : gap / 2);
        const qreal after = c == 0 ? 0 : before;
        // Half the gap goes on each side of a possible rule. With a gap of 10, outer padding and
        // columns 20 wide, the columns start at 5, 35 and 65; with alignedPairs the second starts
        // at 25, touching the first. A rule before column 0 comes ahead of the padding, at the
        // very edge.
        x += c == 0 ? 0 : after;
        if (atom.columns[c].ruleBefore) {
            ruleX.push_back(x);
            x += rule;
        }
        x += c == 0 ? before : after;
        columnX[c] = x;
        x += widths[c];
    }
    if (atom.outerPadding)
        x += gap / 2;
    if (atom.ruleAfterLast) {
        ruleX.push_back(x);
        x += rule;
    }
    box.width = x;

    qreal total = 0;
    std::vector<qreal> baselines;
    std::vector<qreal> ruleY;
    for (size_t r = 0; r < boxes.size(); ++r) {
        // Entry r is the rule above row r, and one entry past the last row is the rule below the
        // array. Each rule takes up height and pushes the later baselines down.
        if (r < atom.hlines.size() && atom.hlines[r]) {
            ruleY.push_back(total);
            total += rule;
        }
        baselines.push_back(total + heights[r]);
        total += heights[r] + depths[r];
    }
    if (atom.hlines.size() > boxes.size() && atom.hlines[boxes.size()]) {
        ruleY.push_back(total);
        total += rule;
    }

    const qreal axis = m_layout.constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, style);
    // Puts the middle of the array on the axis: a total of 40 and an axis of 5 give height 25 and
    // depth 15. Since y grows downwards from the baseline, the top is at -25.
    box.height = total / 2 + axis;
    box.depth = total / 2 - axis;
    const qreal top = -box.height;
    for (size_t r = 0; r < boxes.size(); ++r) {
        for (size_t c = 0; c < boxes[r].size(); ++c) {
            const MathBox& cell = boxes[r][c];
            const char align = atom.columns[c].align;
            const qreal slack = widths[c] - cell.width;
            // Any alignment other than 'l' or 'r' is centred.
            const qreal offset = align == 'l' ? 0 : align == 'r' ? slack : slack / 2;
            box.add(cell, columnX[c] + offset, top + baselines[r]);
        }
    }
    // Rules span the whole array and cross each other, so they need the final total and width.
    for (const qreal rx : ruleX)
        box.rules.push_back(QRectF(rx, top, rule, total));
    for (const qreal ry : ruleY)
        box.rules.push_back(QRectF(0, top + ry, box.width, rule));

    if (!atom.left && !atom.right)
        return box;
    // The delimiters are sized from the finished height and depth, rules and row spacing included.
    const qreal size = m_layout.delimiterSize(box.height, box.depth, style);
    MathBox result = m_layout.delimiter(atom.left, size, style);
    result.append(box);
    result.append(m_layout.delimiter(atom.right, size, style));
    return result;
}
