#pragma once

#include "shared/theme/ThemeColor.h"

#include <QFont>
#include <QScrollArea>

class RichTextLabel;

// Wrapped, selectable plain text that grows with its content up to a height and then
// scrolls up and down inside it: tool output and terminal output. It paints no
// background of its own. heightForWidth is exact before the widget is shown.
class OutputScroll : public QScrollArea {
    Q_OBJECT
public:
    OutputScroll(int maximumHeight, QWidget* parent = nullptr);

    // Set as plain text, never interpreted; an unchanged text and colour cost nothing.
    void setText(const QString& text, const QFont& font, const ThemeColor& color);
    QString text() const { return m_text; }
    ThemeColor color() const { return m_color; }
    // The space between the text and the widget's edges; set it before the text.
    void setPadding(int padding);

    RichTextLabel* label() const { return m_label; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_maximumHeight;
    QString m_text;
    QFont m_font;
    ThemeColor m_color;
    RichTextLabel* m_label;
    mutable int m_lastWidth = 0;
    bool m_overflows = false; // taller than the maximum at any width
};
