#pragma once

#include "shared/theme/ThemeColor.h"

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

    QSize sizeHint() const override;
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
};
