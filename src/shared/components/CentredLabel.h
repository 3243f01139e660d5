#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// A wrapping plain-text label centred under a title, as empty states and the welcome view
// set their text.
QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent);
