#include "shared/theme/TextColor.h"

#include "shared/theme/AppearanceFollower.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace TextColor {

namespace {

// The theme colour itself stays on the widget, so that one follower serves every later set.
constexpr char kColor[] = "quillmere.textColor";

void apply(QWidget* widget)
{
    const QColor color = widget->property(kColor).value<ThemeColor>().resolve(widget);
    QPalette palette = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

void set(QWidget* widget, const ThemeColor& color)
{
    const bool followed = widget->property(kColor).isValid();
    widget->setProperty(kColor, QVariant::fromValue(color));
    apply(widget);
    if (!followed)
        AppearanceFollower::follow(widget, [widget] { apply(widget); });
}

} // namespace TextColor
