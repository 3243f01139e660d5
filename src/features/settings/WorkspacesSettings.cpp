/*
 * Builds the pane with the agent access choice and the folder for new workspaces. The controls
 * write to the user defaults, and the changed signal of those defaults leads back to showAccess()
 * or showFolder(), so the texts follow a change from here and from elsewhere by the same path. The
 * folder picker runs in a coroutine that may finish after the pane is gone.
 */
#include "features/settings/WorkspacesSettings.h"

#include "core/agents/AgentSettings.h"
#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/settings/SettingsBindings.h"
#include "features/settings/SettingsSection.h"
#include "platform/UserDefaults.h"
#include "platform/gui/FolderPicker.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kRootKey = u"workspacesRoot"_s;

QString accessName(AccessMode mode)
{
    return mode == AccessMode::edits ? u"Edits only"_s : u"Full access"_s;
}

} // namespace

QString WorkspacesSettings::explanation(AccessMode mode)
{
    if (mode == AccessMode::edits)
        return u"The agent edits files in this workspace. Claude Code doesn't run shell commands; Codex runs "
               u"them sandboxed to the workspace."_s;
    return u"The agent edits files and runs any command (installs, tests, builds) without asking."_s;
}

WorkspacesSettings::WorkspacesSettings(QWidget* parent)
    : SettingsForm(parent)
{
    UserDefaults& defaults = UserDefaults::standard();

    auto* access = new SettingsSection;
    auto* picker = new QComboBox;
    picker->setObjectName(AgentSettings::accessKey);
    // Filled in the same loop as the picker, so row i and raws[i] stand for the same mode;
    // bindChoice() relies on that.
    QStringList raws;
    for (AccessMode mode : allCases<AccessMode>()) {
        picker->addItem(accessName(mode));
        raws << rawValue(mode);
    }
    SettingsBindings::bindChoice(picker, defaults, AgentSettings::accessKey, raws,
                                 int(raws.indexOf(rawValue(AccessMode::full))));
    access->addRow(SettingsSection::labelledRow(u"Agent access"_s, picker));
    // Made empty here to fix its place under the panel; showAccess() fills it in at the end of the
    // constructor and on later changes.
    m_explanation = access->setFooter({});
    m_explanation->setObjectName(u"accessExplanation"_s);
    m_explanation->setFont(TextStyles::font(TextStyle::caption));
    add(access);

    auto* folder = new SettingsSection(u"Workspace folder"_s);
    m_folder = new ElidedLabel({}, Qt::ElideMiddle);
    m_folder->setObjectName(u"workspaceFolder"_s);
    m_folder->setForegroundRole(QPalette::PlaceholderText);
    m_folder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* choose = new QPushButton(u"Choose…"_s);
    choose->setObjectName(u"chooseFolder"_s);
    m_reset = new QPushButton(u"Reset"_s);
    m_reset->setObjectName(u"resetFolder"_s);
    for (QPushButton* button : {choose, m_reset})
        button->setAutoDefault(false);
    folder->addRow(SettingsSection::row({m_folder, choose, m_reset}));
    folder->setFooter(u"New workspaces are git worktrees in <folder>/<repository>/<name>. Existing ones stay "
                      u"where they are."_s);
    add(folder);

    connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(this); });
    // The built-in folder applies again once the setting is empty.
    connect(m_reset, &QPushButton::clicked, this, [] { UserDefaults::standard().setValue(kRootKey, QString()); });
    // The buttons only write the setting; the refresh of the folder line and of the Reset button
    // comes from here.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == AgentSettings::accessKey)
            showAccess();
        else if (key == kRootKey)
            showFolder();
    });
    // The signal tells of later changes only, so the stored values are shown once by hand.
    showAccess();
    showFolder();
}

void WorkspacesSettings::showAccess()
{
    m_explanation->setText(explanation(AgentSettings::current().access));
}

void WorkspacesSettings::showFolder()
{
    // An empty setting means the built-in folder: its path is shown and Reset is hidden, as there
    // is nothing to undo. With /data/ws stored, that path is shown and Reset appears.
    const QString root = UserDefaults::standard().stringValue(kRootKey);
    m_folder->setText(root.isEmpty() ? AppStore::workspacesRoot() : root);
    m_folder->setToolTip(m_folder->text());
    m_reset->setVisible(!root.isEmpty());
}

// Takes a guarded pointer, since the pane can be destroyed while the picker is open. After the
// wait only the shared defaults are used, so the choice is stored even then.
QCoro::Task<> WorkspacesSettings::chooseFolder(QPointer<WorkspacesSettings> self)
{
    FolderPicker::Request request;
    request.message = u"Choose the folder where new workspaces are made."_s;
    request.canCreateFolders = true;
    try {
        const std::optional<QString> chosen = co_await FolderPicker::chooseFolder(self, request);
        // Stored as chosen: the folder is neither checked nor made until a workspace needs it.
        if (chosen)
            UserDefaults::standard().setValue(kRootKey, *chosen);
    } catch (...) {
        // The click handler drops the task, so an exception has to be caught here.
        Failure::log(std::current_exception(), lcUi(), u"choosing the workspace folder failed"_s);
    }
}
