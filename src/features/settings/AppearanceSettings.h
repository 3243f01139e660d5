#pragma once

#include "features/settings/SettingsForm.h"
#include "shared/theme/AppearanceMode.h"

class QButtonGroup;
class QLabel;

// The Appearance pane: dark, light or the desktop's choice. A choice the user makes is
// stored and put into effect at once; showing the pane, or choosing the mode already in
// use, changes nothing.
class AppearanceSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit AppearanceSettings(QWidget* parent = nullptr);

    // The footnote, about the mode that is chosen.
    static QString note(AppearanceMode mode);
    QLabel* noteLabel() const { return m_note; }

private:
    void choose(int index);
    void showStored();

    QButtonGroup* m_modes;
    QLabel* m_note;
};
