#pragma once

#include "shared/theme/ThemeColor.h"

#include <QSizeF>
#include <QWidget>

#include <optional>

// A small capsule label: an optional symbol and one line of text in the tint colour, on
// the tint at 12 % opacity.
class Chip : public QWidget {
    Q_OBJECT
public:
    Chip(QString text, std::optional<QString> symbol, ThemeColor tint, bool monospaced = false,
         QWidget* parent = nullptr);

    QString text() const { return m_text; }
    std::optional<QString> symbol() const { return m_symbol; }
    ThemeColor tint() const { return m_tint; }
    void setText(const QString& text);
    void setSymbol(const std::optional<QString>& symbol);
    void setTint(const ThemeColor& tint);
    // Only the symbol, for a row too narrow for the text; a chip without a symbol keeps its text.
    void setIconOnly(bool iconOnly);
    bool iconOnly() const { return m_iconOnly && m_symbol; }

    // As drawn: the wash, and the text and symbol in the tint made readable on it.
    QColor fillColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize sizeHint(bool iconOnly) const;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont textFont() const;
    qreal symbolBox() const;

    QString m_text;
    std::optional<QString> m_symbol;
    ThemeColor m_tint;
    bool m_monospaced;
    bool m_iconOnly = false;
    // The text's advance and the font's height; its font never changes.
    mutable std::optional<QSizeF> m_textSize;
};
