#pragma once

#include "features/settings/SettingsForm.h"

class QButtonGroup;

// The Appearance pane: dark, light or the desktop's choice. A choice the user makes is
// stored and put into effect at once; showing the pane, or choosing the mode already in
// use, changes nothing.
class AppearanceSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit AppearanceSettings(QWidget* parent = nullptr);

    static QString note();

private:
    void choose(int index);
    void showStored();

    QButtonGroup* m_modes;
};
