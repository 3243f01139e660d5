#include "features/settings/SettingsBindings.h"

#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

namespace SettingsBindings {

void bindText(QLineEdit* field, UserDefaults& defaults, const QString& key)
{
    field->setText(defaults.stringValue(key));
    // Kept at once for every reader in this process; the file is written off the main
    // thread, whose lock and syncs to disk at every keystroke would stall the typing.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [&defaults, key](const QString& text) { defaults.setValueSoon(key, text); });
    QObject::connect(&defaults, &UserDefaults::changed, field, [field, &defaults, key](const QString& changed) {
        // Setting the same text again would move the cursor of someone typing.
        if (changed == key && field->text() != defaults.stringValue(key))
            field->setText(defaults.stringValue(key));
    });
}

void bindToggle(QAbstractButton* toggle, UserDefaults& defaults, const QString& key, bool fallback)
{
    toggle->setCheckable(true);
    toggle->setChecked(defaults.boolValue(key, fallback));
    // clicked() is the user's change only, so reading a stored value back never writes.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                     [&defaults, key](bool on) { defaults.setValue(key, on); });
    QObject::connect(&defaults, &UserDefaults::changed, toggle,
                     [toggle, &defaults, key, fallback](const QString& changed) {
                         if (changed == key)
                             toggle->setChecked(defaults.boolValue(key, fallback));
                     });
}

void bindChoice(QComboBox* combo, UserDefaults& defaults, const QString& key, const QStringList& rawValues,
                int fallback)
{
    auto stored = [&defaults, key, rawValues, fallback] {
        const qsizetype index = rawValues.indexOf(defaults.stringValue(key));
        return index < 0 ? fallback : int(index);
    };
    combo->setCurrentIndex(stored());
    // Likewise activated().
    QObject::connect(combo, &QComboBox::activated, combo, [&defaults, key, rawValues](int index) {
        if (index >= 0 && index < rawValues.size())
            defaults.setValue(key, rawValues.at(index));
    });
    QObject::connect(&defaults, &UserDefaults::changed, combo, [combo, key, stored](const QString& changed) {
        if (changed == key)
            combo->setCurrentIndex(stored());
    });
}

} // namespace SettingsBindings
