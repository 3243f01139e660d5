#pragma once

class QAbstractButton;
class QWidget;

// What a push button does, which decides how the application's style draws it: a plain
// button, the prominent one of its view (filled with the accent, as a dialog's default
// button is), or one that destroys something (red text).
enum class ButtonKind { plain, prominent, destructive };

// Marks a button; the style reads the mark each time it draws, so it can change at any time.
void setButtonKind(QAbstractButton* button, ButtonKind kind);
ButtonKind buttonKind(const QWidget* button);
