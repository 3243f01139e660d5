/*
 * Keeps a button's kind in a dynamic property on the button itself, so it can be read through a
 * plain QWidget pointer; null or unmarked widgets read as plain.
 */
#include "shared/theme/ButtonKind.h"

#include <QAbstractButton>
#include <QVariant>

namespace {
const char* const kKind = "quillmereButtonKind";
}

void setButtonKind(QAbstractButton* button, ButtonKind kind)
{
    button->setProperty(kKind, int(kind));
    button->update();
}

ButtonKind buttonKind(const QWidget* button)
{
    if (!button)
        return ButtonKind::plain;
    const QVariant kind = button->property(kKind);
    return kind.isValid() ? ButtonKind(kind.toInt()) : ButtonKind::plain;
}
