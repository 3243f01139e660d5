/*
 * Keeps the walking state as a dynamic property on the list widget itself, so focusIsWalking()
 * needs no more than the focus widget to read it.
 */
#include "shared/components/KeyboardWalk.h"

#include <QApplication>
#include <QWidget>

namespace KeyboardWalk {

namespace {

constexpr char kWalking[] = "quillmereKeyboardWalk";

} // namespace

void setWalking(QWidget* list, bool walking)
{
    list->setProperty(kWalking, walking);
}

bool focusIsWalking()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->isVisible() && focus->property(kWalking).toBool();
}

} // namespace KeyboardWalk
