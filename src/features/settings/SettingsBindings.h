#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class UserDefaults;

// Ties a control to one key of the user defaults: the control starts with the stored
// value (or the default), every change the user makes is stored at once, and a value
// stored by anyone else shows in the control straight away. The binding lives as long as
// the control.
namespace SettingsBindings {

// Every keystroke is stored; the empty text is stored too, and means the default.
void bindText(QLineEdit* field, UserDefaults& defaults, const QString& key);

void bindToggle(QAbstractButton* toggle, UserDefaults& defaults, const QString& key, bool fallback);

// The combo's rows stand for `rawValues` in order; a missing or unknown stored value
// selects the row `fallback`.
void bindChoice(QComboBox* combo, UserDefaults& defaults, const QString& key, const QStringList& rawValues,
                int fallback);

} // namespace SettingsBindings
