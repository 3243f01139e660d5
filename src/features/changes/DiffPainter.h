#pragma once

#include "features/changes/DiffLayout.h"
#include "features/changes/DiffSelection.h"

#include <QColor>
#include <QPoint>
#include <QRect>

class QPainter;
class QWidget;

// Paints the lines of a laid-out diff that meet a clip rectangle, unified or split, in
// the theme's colours of the widget drawn in: tints, numbers, signs, text and the
// selection. It keeps nothing between paints.
class DiffPainter {
public:
    // Where the diff is on screen for one paint.
    struct Frame {
        // The scroll bars' values.
        QPoint scroll;
        // A unified row's width: the content's, or the view's when that is wider.
        int rowWidth = 0;
        int leftWidth = 0;
        int rightWidth = 0;
        // The unified row whose comment button shows; -1 for none.
        int buttonRow = -1;
    };

    DiffPainter(const DiffLayout& layout, const DiffSelection& selection, const QWidget* colorsOf);

    QColor background() const { return m_colors.background; }
    void paintUnified(QPainter& p, const Frame& frame, const QRect& clip) const;
    void paintSplit(QPainter& p, const Frame& frame, const QRect& clip) const;

private:
    struct Colors {
        QColor background, hunkTint, addedTint, removedTint, absent, number, subtle, accent, added, removed, text,
            context, border, selection;
    };

    QColor tint(const DiffText::Row& row) const;
    QColor signColor(const DiffText::Row& row) const;
    QColor textColor(const DiffText::Row& row) const;
    qreal baseline(int top, int height) const;
    void paintSelection(QPainter& p, int row, int line, qreal textX, int top, int height) const;
    void paintHalf(QPainter& p, int row, int line, DiffSelection::Side side, const QRect& half,
                   const QRect& clip) const;

    const DiffLayout& m_layout;
    const DiffSelection& m_selection;
    Colors m_colors;
};
