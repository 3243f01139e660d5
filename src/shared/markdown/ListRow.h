#pragma once

#include "shared/text/MarkdownBlock.h"

#include <QTextCharFormat>
#include <QWidget>

class RichText;

// One item of a list: its marker (a check box, a number or a dot) on the first line's
// baseline, at least 14 wide and aligned to its trailing edge, then the item's text,
// indented 18 per level.
class ListRow : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal textSize = 13.5;
    static constexpr int indentStep = 18;
    static constexpr int markerMinWidth = 14;

    struct Marker {
        enum class Kind { bullet, number, checked, unchecked };
        Kind kind = Kind::bullet;
        int number = 0;
        bool operator==(const Marker&) const = default;
    };

    // The marker of the item at `position` of a list: the number counts every item.
    static Marker markerFor(const MarkdownBlock::List& list, int position);
    // "3." for the number 3.
    static QString numberText(int number);

    ListRow(const MarkdownBlock::ListItem& item, Marker marker, QWidget* parent = nullptr);

    void setItem(const MarkdownBlock::ListItem& item, Marker marker);
    const MarkdownBlock::ListItem& item() const { return m_item; }
    Marker marker() const { return m_marker; }
    RichText* text() const { return m_text; }
    QWidget* markerView() const;
    // The width the row is about to get (see RichTextLabel::setExpectedWidth).
    void setExpectedWidth(int width);

protected:
    void changeEvent(QEvent* event) override;

private:
    class MarkerView;
    void restyle();
    QTextCharFormat baseFormat() const;

    MarkdownBlock::ListItem m_item;
    Marker m_marker;
    MarkerView* m_markerView = nullptr;
    RichText* m_text = nullptr;
};
