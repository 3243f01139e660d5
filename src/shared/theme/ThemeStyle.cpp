#include "shared/theme/ThemeStyle.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/ControlPainter.h"
#include "shared/theme/FocusFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/SlimScrollBar.h"
#include "shared/theme/Theme.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Room after a menu button's label for its chevron: a gap and the chevron itself.
constexpr int kChevronSpace = 14;
// Between a button's label and its border, at either end and above and below.
constexpr int kButtonPadX = 12;
constexpr int kButtonPadY = 4;
// Between a field's text and its border, beyond the frame.
constexpr int kFieldPadX = 5;
// Between a button's symbol box and its title's box, the same for every kind of button:
// the symbol's own margin and the first letter's bearing make it about 6 px of clear space.
constexpr int kIconGap = 4;
// The toolkit's own gap there, which its buttons' size hints already hold.
constexpr int kToolkitIconGap = 4;
// Where a tool button's symbol starts, as the toolkit places it.
constexpr int kToolIconInset = 2;
// A check box's or radio button's focus ring, this far around its box and label, and the
// room the control keeps for it one pixel wider, so that its own edge never cuts the ring.
constexpr int kToggleRingX = 3;
constexpr int kToggleRingY = 2;
constexpr int kToggleRoomX = kToggleRingX + 1;
constexpr int kToggleRoomY = kToggleRingY + 1;

// A symbol and a title side by side in `rect`: from its left (a tool button) or centred (a
// push button), kIconGap apart.
void drawIconAndText(const QStyle* style, QPainter* painter, const QRect& rect, const QIcon& icon, QSize iconSize,
                     const QString& text, const QStyleOption& option, bool centred)
{
    const bool enabled = option.state & QStyle::State_Enabled;
    QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    if (enabled && (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_AutoRaise))
        mode = QIcon::Active;
    const QIcon::State state = (option.state & QStyle::State_On) ? QIcon::On : QIcon::Off;
    const QPixmap pixmap = icon.pixmap(iconSize, painter->device()->devicePixelRatio(), mode, state);
    const QFontMetrics metrics(painter->font());
    const int textWidth = metrics.size(Qt::TextShowMnemonic, text).width();
    int left = rect.left() + kToolIconInset;
    if (centred)
        left = rect.left() + (rect.width() - (iconSize.width() + kIconGap + textWidth)) / 2;
    const QRect iconRect(left, rect.top() + (rect.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    style->drawItemPixmap(painter, QStyle::visualRect(option.direction, rect, iconRect), Qt::AlignCenter, pixmap);
    QRect textRect = rect;
    textRect.setLeft(iconRect.right() + 1 + kIconGap);
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!style->styleHint(QStyle::SH_UnderlineShortcut, &option))
        flags |= Qt::TextHideMnemonic;
    style->drawItemText(painter, QStyle::visualRect(option.direction, rect, textRect), flags, option.palette, enabled,
                        text, QPalette::ButtonText);
}

bool symbolBesideTitle(const QStyleOptionToolButton* button)
{
    return button && button->toolButtonStyle == Qt::ToolButtonTextBesideIcon && !button->icon.isNull()
        && !button->text.isEmpty() && !(button->features & QStyleOptionToolButton::Arrow);
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

ColorScheme schemeOf(const QWidget* widget) { return Appearance::schemeOf(widget); }

bool isToggle(const QWidget* widget)
{
    return qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
}

bool isToggleElement(QStyle::SubElement element)
{
    switch (element) {
    case QStyle::SE_CheckBoxIndicator:
    case QStyle::SE_CheckBoxContents:
    case QStyle::SE_CheckBoxFocusRect:
    case QStyle::SE_RadioButtonIndicator:
    case QStyle::SE_RadioButtonContents:
    case QStyle::SE_RadioButtonFocusRect:
        return true;
    default:
        return false;
    }
}

bool isFramedTextEdit(const QWidget* widget)
{
    const auto* frame = qobject_cast<const QFrame*>(widget);
    return frame && frame->frameShape() == QFrame::StyledPanel
        && (qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget));
}

// A line edit that sits inside a spin box or an editable combo box, whose frame they draw.
bool isInnerEdit(const QWidget* widget)
{
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent);
}

struct ButtonLook {
    bool filled = false; // a solid fill under white text
    QColor fill;
    QColor text;
};

ButtonLook buttonLook(const QStyleOptionButton* button, const QWidget* widget)
{
    const ColorScheme scheme = schemeOf(widget);
    const ButtonKind kind = buttonKind(widget);
    const bool enabled = button->state & QStyle::State_Enabled;
    const bool isDefault = button->features & QStyleOptionButton::DefaultButton;
    const bool flat = button->features & QStyleOptionButton::Flat;
    ButtonLook look;
    look.text = Theme::text.resolve(scheme);
    if (!enabled || flat) {
        if (kind == ButtonKind::destructive && enabled)
            look.text = Theme::removed.resolve(scheme);
        return look;
    }
    if (kind == ButtonKind::prominent || isDefault) {
        look.filled = true;
        look.fill = ControlColors::accentFill(Theme::accent.resolve(scheme));
        if (kind == ButtonKind::destructive)
            look.fill = ControlColors::accentFill(Theme::removed.resolve(ColorScheme::light));
        look.text = Qt::white;
    } else if (kind == ButtonKind::destructive) {
        look.text = Theme::removed.resolve(scheme);
    }
    return look;
}

} // namespace

ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
{
}

void ThemeStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // A framed text edit's rounded field is drawn on the edit itself, behind its viewport,
    // so the viewport must not paint over the corners; the ring follows focus.
    if (isFramedTextEdit(widget)) {
        static_cast<QAbstractScrollArea*>(widget)->viewport()->setAutoFillBackground(false);
        widget->removeEventFilter(this);
        widget->installEventFilter(this);
    }
}

void ThemeStyle::polish(QApplication* app)
{
    QProxyStyle::polish(app);
    if (!m_focusFollower) {
        m_focusFollower = new FocusFollower(this);
        app->installEventFilter(m_focusFollower);
    }
}

void ThemeStyle::unpolish(QApplication* app)
{
    if (m_focusFollower) {
        app->removeEventFilter(m_focusFollower);
        delete m_focusFollower;
    }
    QProxyStyle::unpolish(app);
}

bool ThemeStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            w->update();
    }
    return QProxyStyle::eventFilter(watched, event);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
        ControlPainter::indicator(painter, option, element == PE_IndicatorRadioButton);
        return;
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0 && !isInnerEdit(widget)) {
            ControlPainter::field(painter, option->rect, schemeOf(widget), option->state & State_HasFocus,
                                  option->state & State_Enabled);
            return;
        }
        if (isInnerEdit(widget))
            return; // the spin box or combo box has drawn the field
        break;
    }
    case PE_FrameLineEdit:
        ControlPainter::field(painter, option->rect, schemeOf(widget), option->state & State_HasFocus,
                              option->state & State_Enabled);
        return;
    case PE_FrameFocusRect:
        drawFocusRect(option, painter, widget);
        return;
    case PE_FrameTabBarBase:
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1),
                          Theme::border.resolve(schemeOf(widget)));
        return;
    case PE_PanelMenu:
    case PE_FrameMenu: {
        const ColorScheme scheme = schemeOf(widget);
        if (element == PE_PanelMenu)
            painter->fillRect(option->rect, Theme::surface.resolve(scheme));
        painter->save();
        painter->setPen(ControlColors::border(scheme));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
        ControlPainter::chevron(painter, QRectF(option->rect).center(),
                                withAlpha(option->palette.color(QPalette::ButtonText), 0.8),
                                element == PE_IndicatorArrowDown ? ControlPainter::Chevron::down
                                                                 : ControlPainter::Chevron::up);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemeStyle::drawFocusRect(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Buttons and combo boxes ring themselves as part of their panel, and a focus that the
    // pointer gave shows nothing, so a clicked control does not keep a ring.
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget)
        || !(option->state & State_KeyboardFocusChange))
        return;
    const ColorScheme scheme = schemeOf(widget);
    if (const auto* tool = qobject_cast<const QToolButton*>(widget)) {
        // The whole button, not the inset rectangle the toolkit asks for.
        ControlPainter::focusRing(painter, tool->rect(), scheme, ControlPainter::kRadius,
                                  tool->autoRaise() ? QColor() : ControlColors::buttonFill(scheme));
        return;
    }
    if (isToggle(widget)) {
        // Around the box and its label together, in the room the control keeps for it.
        QStyleOptionButton button;
        button.initFrom(widget);
        const bool radio = qobject_cast<const QRadioButton*>(widget);
        const QRect box = subElementRect(radio ? SE_RadioButtonIndicator : SE_CheckBoxIndicator, &button, widget);
        const QRect ring =
            (box | option->rect).adjusted(-kToggleRingX, -kToggleRingY, kToggleRingX, kToggleRingY) & widget->rect();
        ControlPainter::focusRing(painter, ring, scheme, 4);
        return;
    }
    // An item view's current item, and whatever else asks for a focus rectangle.
    QColor fill;
    if (const auto* rect = qstyleoption_cast<const QStyleOptionFocusRect*>(option))
        fill = rect->backgroundColor;
    ControlPainter::focusRing(painter, option->rect, scheme, 4, fill);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    switch (element) {
    case CE_PushButtonBevel:
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawPushButtonBevel(option, painter, widget);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawPushButtonLabel(option, painter, widget);
            return;
        }
        break;
    case CE_ToolButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option); symbolBesideTitle(button)) {
            painter->save();
            painter->setFont(button->font);
            drawIconAndText(this, painter, button->rect, button->icon, button->iconSize, button->text, *button, false);
            painter->restore();
            return;
        }
        break;
    case CE_CheckBox:
    case CE_RadioButton:
        // Box, label and ring inside the room kept for the ring (the toolkit places them
        // from the rectangle it is given, without asking this style).
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option); button && isToggle(widget)) {
            QStyleOptionButton inner = *button;
            inner.rect = button->rect.adjusted(kToggleRoomX, kToggleRoomY, -kToggleRoomX, -kToggleRoomY);
            QProxyStyle::drawControl(element, &inner, painter, widget);
            return;
        }
        break;
    case CE_MenuBarEmptyArea:
        // The menus share their row with the detail's tool bar: a rule under the menus
        // alone would stop where the tool bar begins.
        painter->fillRect(option->rect, option->palette.window());
        return;
    case CE_MenuItem:
        if (qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            drawMenuItem(option, painter, widget);
            return;
        }
        break;
    case CE_TabBarTabShape:
        // Tabs are a row of choices: the chosen one raised as a chosen segment is, the
        // others clear with a tint under the pointer.
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            const ColorScheme scheme = schemeOf(widget);
            const QRectF r = QRectF(tab->rect).adjusted(2.5, 3.5, -2.5, -3.5);
            if (tab->state & State_Selected) {
                ControlPainter::filledPanel(painter, r, ControlColors::chosenFill(scheme));
                if (scheme == ColorScheme::light) {
                    painter->save();
                    painter->setRenderHint(QPainter::Antialiasing);
                    painter->setPen(QPen(ControlColors::border(scheme), 1));
                    painter->drawRoundedRect(r, ControlPainter::kRadius, ControlPainter::kRadius);
                    painter->restore();
                }
            } else if ((tab->state & State_MouseOver) && (tab->state & State_Enabled)) {
                ControlPainter::filledPanel(painter, r, ControlColors::hoverTint(scheme));
            }
            // The bar's focus is on its current tab; like a button, only a focus the
            // keyboard moved there shows.
            if ((tab->state & State_HasFocus) && (tab->state & State_KeyboardFocusChange)
                && (tab->state & State_Enabled))
                ControlPainter::focusRing(painter, r, scheme, ControlPainter::kRadius,
                                          (tab->state & State_Selected) ? ControlColors::chosenFill(scheme) : QColor());
            return;
        }
        break;
    case CE_FocusFrame:
        if (const auto* frame = qobject_cast<const QFocusFrame*>(widget); frame && frame->widget())
            ControlPainter::focusRing(painter, option->rect, schemeOf(frame->widget()));
        return;
    case CE_ShapedFrame:
        if (isFramedTextEdit(widget)) {
            ControlPainter::field(painter, option->rect, schemeOf(widget), widget->hasFocus(),
                                  option->state & State_Enabled);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemeStyle::drawPushButtonBevel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const ColorScheme scheme = schemeOf(widget);
    const bool enabled = button->state & State_Enabled;
    const bool hover = enabled && (button->state & State_MouseOver);
    const bool pressed = enabled && (button->state & (State_Sunken | State_On));
    const bool flat = button->features & QStyleOptionButton::Flat;
    const QRectF rect = button->rect;
    const ButtonLook look = buttonLook(button, widget);

    painter->save();
    if (look.filled) {
        const QColor fill = pressed ? look.fill.darker(125) : hover ? look.fill.darker(110) : look.fill;
        ControlPainter::filledPanel(painter, rect, fill);
    } else if (flat) {
        if (pressed || hover) {
            ControlPainter::filledPanel(painter, rect, pressed ? ControlColors::pressedTint(scheme)
                                                               : ControlColors::hoverTint(scheme));
        }
    } else {
        if (!enabled)
            painter->setOpacity(0.6);
        ControlPainter::buttonPanel(painter, rect, scheme, hover, pressed);
    }
    painter->restore();
    // Only a focus the keyboard moved shows a ring, so a clicked button does not keep one.
    if ((button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange) && enabled)
        ControlPainter::focusRing(painter, rect, scheme, ControlPainter::kRadius,
                                  look.filled ? look.fill : ControlColors::buttonFill(scheme));
    if (button->features & QStyleOptionButton::HasMenu) {
        const QPointF centre(rect.right() - kButtonPadX / 2.0 - 4, rect.center().y());
        ControlPainter::chevron(painter, centre, withAlpha(look.text, 0.8));
    }
}

void ThemeStyle::drawPushButtonLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    QStyleOptionButton button = *qstyleoption_cast<const QStyleOptionButton*>(option);
    const ButtonLook look = buttonLook(&button, widget);
    if ((button.state & State_Enabled) && (look.filled || buttonKind(widget) == ButtonKind::destructive)) {
        for (auto group : {QPalette::Active, QPalette::Inactive})
            button.palette.setColor(group, QPalette::ButtonText, look.text);
    }
    if (button.features & QStyleOptionButton::HasMenu)
        button.rect.adjust(0, 0, -kChevronSpace, 0);
    painter->save();
    if (look.filled) {
        QFont font = painter->font();
        font.setWeight(QFont::Medium);
        painter->setFont(font);
    }
    if (!button.icon.isNull() && !button.text.isEmpty())
        drawIconAndText(this, painter, button.rect, button.icon, button.iconSize, button.text, button, true);
    else
        QProxyStyle::drawControl(CE_PushButtonLabel, &button, painter, widget);
    painter->restore();
}

void ThemeStyle::drawMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    QStyleOptionMenuItem item = *qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const bool selected = (item.state & State_Selected) && (item.state & State_Enabled);
    if (item.menuItemType == QStyleOptionMenuItem::Separator && item.text.isEmpty()) {
        const qreal y = QRectF(item.rect).center().y();
        painter->save();
        painter->setPen(QPen(ControlColors::border(schemeOf(widget)), 1));
        painter->drawLine(QPointF(item.rect.left() + 8, y), QPointF(item.rect.right() - 8, y));
        painter->restore();
        return;
    }
    if (!selected || item.menuItemType == QStyleOptionMenuItem::Separator) {
        QProxyStyle::drawControl(CE_MenuItem, &item, painter, widget);
        return;
    }
    // A rounded accent bar inset from the menu's edges, the item drawn over it in white.
    const ColorScheme scheme = schemeOf(widget);
    ControlPainter::filledPanel(painter, QRectF(item.rect).adjusted(4, 1, -4, -1),
                                ControlColors::accentFill(Theme::accent.resolve(scheme)), 4);
    item.state &= ~State_Selected;
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        item.palette.setColor(role, Qt::white);
    QProxyStyle::drawControl(CE_MenuItem, &item, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const
{
    switch (control) {
    case CC_ScrollBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            SlimScrollBar::paint(painter, *bar);
            return;
        }
        break;
    case CC_ComboBox:
        if (qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            drawComboBox(option, painter, widget);
            return;
        }
        break;
    case CC_SpinBox:
        if (qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            drawSpinBox(option, painter, widget);
            return;
        }
        break;
    case CC_ToolButton:
        if (drawMenuToolButton(option, painter, widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

namespace {

// A tool button whose menu opens on press and that shows its title: the chevron goes
// after the title instead of the toolkit's small arrow in the corner.
bool hasInlineChevron(const QStyleOptionToolButton* button)
{
    return button && (button->features & QStyleOptionToolButton::HasMenu)
        && !(button->features & QStyleOptionToolButton::MenuButtonPopup)
        && !button->text.isEmpty() && (button->toolButtonStyle != Qt::ToolButtonIconOnly || button->icon.isNull());
}

} // namespace

bool ThemeStyle::drawMenuToolButton(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (!button || !(button->features & QStyleOptionToolButton::HasMenu)
        || (button->features & QStyleOptionToolButton::MenuButtonPopup))
        return false;
    if (!hasInlineChevron(button)) {
        // A symbol alone (an ellipsis, a plus) says it opens a menu: no arrow in its corner.
        QStyleOptionToolButton plain = *button;
        plain.features &= ~QStyleOptionToolButton::HasMenu;
        QProxyStyle::drawComplexControl(CC_ToolButton, &plain, painter, widget);
        return true;
    }
    // The panel alone, then the label in the rect left of the chevron, then the chevron
    // right after the label's text.
    QStyleOptionToolButton panel = *button;
    panel.features &= ~QStyleOptionToolButton::HasMenu;
    panel.text.clear();
    panel.icon = QIcon();
    QProxyStyle::drawComplexControl(CC_ToolButton, &panel, painter, widget);

    QStyleOptionToolButton label = *button;
    label.features &= ~QStyleOptionToolButton::HasMenu;
    const int frame = pixelMetric(PM_DefaultFrameWidth, button, widget);
    label.rect = button->rect.adjusted(frame, frame, -frame - kChevronSpace, -frame);
    drawControl(CE_ToolButtonLabel, &label, painter, widget);

    const QFontMetrics metrics(button->font);
    const int textWidth = metrics.horizontalAdvance(button->text);
    qreal textRight = 0;
    if (button->toolButtonStyle == Qt::ToolButtonTextBesideIcon && !button->icon.isNull())
        textRight = label.rect.left() + kToolIconInset + button->iconSize.width() + kIconGap + textWidth;
    else
        textRight = label.rect.center().x() + textWidth / 2.0;
    const QPointF centre(std::min<qreal>(textRight + 9, button->rect.right() - 5), QRectF(label.rect).center().y() + 1);
    QColor color = button->palette.color(QPalette::ButtonText);
    if (!(button->state & State_Enabled))
        color = button->palette.color(QPalette::Disabled, QPalette::ButtonText);
    ControlPainter::chevron(painter, centre, withAlpha(color, 0.8));
    return true;
}

void ThemeStyle::drawComboBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    const ColorScheme scheme = schemeOf(widget);
    const bool enabled = combo->state & State_Enabled;
    const bool focused = combo->state & State_HasFocus;
    if (combo->editable) {
        ControlPainter::field(painter, combo->rect, scheme, focused, enabled);
    } else if (combo->frame) {
        painter->save();
        if (!enabled)
            painter->setOpacity(0.6);
        ControlPainter::buttonPanel(painter, combo->rect, scheme, enabled && (combo->state & State_MouseOver),
                                    enabled && (combo->state & State_On));
        painter->restore();
        if (focused && (combo->state & State_KeyboardFocusChange) && enabled)
            ControlPainter::focusRing(painter, combo->rect, scheme, ControlPainter::kRadius,
                                      ControlColors::buttonFill(scheme));
    }
    const QRectF arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    QColor color = combo->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    ControlPainter::chevron(painter, arrow.center(), withAlpha(color, 0.8));
}

void ThemeStyle::drawSpinBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    const ColorScheme scheme = schemeOf(widget);
    const bool enabled = spin->state & State_Enabled;
    if (spin->frame)
        ControlPainter::field(painter, spin->rect, scheme, spin->state & State_HasFocus, enabled);
    if (spin->buttonSymbols == QAbstractSpinBox::NoButtons)
        return;
    const QColor text = Theme::text.resolve(scheme);
    const auto drawStep = [&](SubControl sub, QAbstractSpinBox::StepEnabledFlag flag, ControlPainter::Chevron dir) {
        const QRectF r = subControlRect(CC_SpinBox, spin, sub, widget);
        const bool on = enabled && (spin->stepEnabled & flag);
        if (on && (spin->activeSubControls & sub) && (spin->state & State_Sunken))
            ControlPainter::filledPanel(painter, r.adjusted(1, 1, -2, -1), ControlColors::pressedTint(scheme), 3);
        ControlPainter::chevron(painter, r.center(), withAlpha(text, on ? 0.8 : 0.3), dir);
    };
    drawStep(SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, ControlPainter::Chevron::up);
    drawStep(SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, ControlPainter::Chevron::down);
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    // Layouts line up the box and label, not the room around them, with the controls
    // above and below.
    if ((element == SE_CheckBoxLayoutItem || element == SE_RadioButtonLayoutItem) && isToggle(widget))
        return option->rect.adjusted(kToggleRoomX, kToggleRoomY, -kToggleRoomX, -kToggleRoomY);
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        button && isToggleElement(element) && isToggle(widget)) {
        QStyleOptionButton inner = *button;
        inner.rect = button->rect.adjusted(kToggleRoomX, kToggleRoomY, -kToggleRoomX, -kToggleRoomY);
        return QProxyStyle::subElementRect(element, &inner, widget);
    }
    QRect r = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_LineEditContents && !isInnerEdit(widget)) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0)
            r.adjust(kFieldPadX, 0, -kFieldPadX, 0);
    }
    return r;
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                   const QWidget* widget) const
{
    switch (type) {
    case CT_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The label's size plus a padding that keeps it off the border at every font size.
            QSize size = contents + QSize(2 * kButtonPadX, 2 * kButtonPadY + 4);
            if (!button->icon.isNull() && !button->text.isEmpty())
                size.rwidth() += kIconGap - kToolkitIconGap;
            if (button->features & QStyleOptionButton::HasMenu)
                size.rwidth() += kChevronSpace - pixelMetric(PM_MenuButtonIndicator, option, widget);
            if (!button->text.isEmpty() && button->fontMetrics.height() >= 15)
                size.setWidth(std::max(size.width(), 72));
            return size;
        }
        break;
    case CT_LineEdit:
        if (!isInnerEdit(widget))
            return QProxyStyle::sizeFromContents(type, option, contents, widget) + QSize(2 * kFieldPadX, 2);
        break;
    case CT_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && item->menuItemType == QStyleOptionMenuItem::Separator && item->text.isEmpty())
            return QSize(contents.width(), 9);
        break;
    case CT_CheckBox:
    case CT_RadioButton:
        if (isToggle(widget))
            return QProxyStyle::sizeFromContents(type, option, contents, widget)
                + QSize(2 * kToggleRoomX, 2 * kToggleRoomY);
        break;
    case CT_TabBarTab:
        return QProxyStyle::sizeFromContents(type, option, contents, widget) + QSize(8, 8);
    case CT_ComboBox:
        return QProxyStyle::sizeFromContents(type, option, contents, widget) + QSize(8, 2);
    case CT_ToolButton: {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (hasInlineChevron(button))
            size.rwidth() += kChevronSpace;
        if (symbolBesideTitle(button))
            size.rwidth() += kIconGap - kToolkitIconGap;
        return size;
    }
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // A settings window's tabs sit in the middle of its top, as a toolbar's would.
    if (hint == SH_TabBar_Alignment)
        return Qt::AlignCenter;
    // The focus frame rings a scroll area inside its edge: above it, and only its border
    // band taken from the pointer and the painting beneath.
    if (hint == SH_FocusFrame_AboveWidget)
        return true;
    if (hint == SH_FocusFrame_Mask) {
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData); mask && option) {
            mask->region = QRegion(option->rect).subtracted(QRegion(option->rect.adjusted(4, 4, -4, -4)));
            return true;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon ThemeStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Every menu bar asks for its overflow button's icon when it is made. Fusion's is a PNG
    // read through the image plugins, which would all be loaded at start for it.
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return Icons::icon("chevron.right"_sf, Theme::text.resolve(widget));
    if (icon == SP_ToolBarVerticalExtensionButton)
        return Icons::icon("chevron.down"_sf, Theme::text.resolve(widget));
    return QProxyStyle::standardIcon(icon, option, widget);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return SlimScrollBar::kExtent;
    case PM_ScrollBarSliderMin: return SlimScrollBar::kSliderMin;
    case PM_MenuPanelWidth: return 1;
    case PM_MenuVMargin: return 4;
    case PM_ButtonDefaultIndicator: return 0;
    case PM_FocusFrameHMargin:
    case PM_FocusFrameVMargin: return 0;
    case PM_DefaultFrameWidth:
        // Room inside a text edit's rounded field, so the text keeps clear of its border.
        if (isFramedTextEdit(widget))
            return 4;
        break;
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl sub, const QWidget* widget) const
{
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option); bar && control == CC_ScrollBar) {
        switch (sub) {
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
        case SC_ScrollBarGroove:
        case SC_ScrollBarSlider:
        case SC_ScrollBarSubPage:
        case SC_ScrollBarAddPage:
            return SlimScrollBar::subControlRect(*bar, sub);
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}
