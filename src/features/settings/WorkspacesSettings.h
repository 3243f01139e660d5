#pragma once

#include "features/settings/SettingsForm.h"
#include "shared/models/AccessMode.h"

#include <QCoroTask>

class ElidedLabel;
class QLabel;
class QPushButton;

// The Workspaces pane: how much the agents may do without asking, and where new
// worktrees are made. Both controls write their setting at once and follow it when it
// changes elsewhere (the composer edits the same access setting).
class WorkspacesSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit WorkspacesSettings(QWidget* parent = nullptr);

    static QString explanation(AccessMode mode);

private:
    void showAccess();
    void showFolder();
    static QCoro::Task<> chooseFolder(QPointer<WorkspacesSettings> self);

    QLabel* m_explanation;
    ElidedLabel* m_folder;
    QPushButton* m_reset;
};
