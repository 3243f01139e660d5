#pragma once

#include "shared/theme/Icons.h"
#include "shared/theme/ThemeColor.h"

#include <QWidget>

// One symbol drawn in a theme colour in a square box, resolved on every paint so that it
// follows the appearance. The box matches text of `textPixels`.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& name, const ThemeColor& color, qreal textPixels,
               Icons::Weight weight = Icons::Weight::regular, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const ThemeColor& color);
    QString symbol() const { return m_name; }
    ThemeColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    ThemeColor m_color;
    Icons::Weight m_weight;
};
