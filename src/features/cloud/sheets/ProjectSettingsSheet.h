#pragma once

#include "features/cloud/sheets/ProjectSheet.h"
#include "shared/cloud/CloudProject.h"
#include "shared/cloud/CloudTools.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <functional>

class AppStore;
class CloudStore;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Renames and describes a cloud project, archives or unarchives it, and deletes it for
// good after its name is typed. Every change reloads the store's project list; the
// Archive button follows the store's record of the project. A successful Save closes the
// sheet, a failed one keeps it open with the reason; a deletion clears the app's cloud
// selection, reloads the list and closes.
class ProjectSettingsSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    // `onDeleted` runs once the service has deleted the project, before the app's cloud
    // selection is cleared, also when the sheet has closed in the meantime.
    ProjectSettingsSheet(MCPClient& client, CloudStore& cloud, AppStore& app, CloudProject project,
                         QWidget* parent = nullptr, std::function<void()> onDeleted = {});

    CloudProject project() const { return m_project; }
    // Exactly "archived"; other spellings and no status are not.
    static bool isArchived(const CloudProject& project);

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPushButton* archiveButton() const { return m_archive; }
    QPushButton* deleteButton() const { return m_delete; }

    void save();
    void toggleArchived();
    void deleteProject();

private:
    static QCoro::Task<> updateTask(QPointer<ProjectSettingsSheet> sheet, CloudStore* cloud, ToolCall call,
                                    bool closeOnSuccess);
    static QCoro::Task<> deleteTask(QPointer<ProjectSettingsSheet> sheet, CloudStore* cloud, AppStore* app,
                                    CloudProject project, std::function<void()> onDeleted);
    void followStore();
    void fitDescription();

    CloudStore& m_cloud;
    AppStore& m_app;
    CloudProject m_project;
    std::function<void()> m_onDeleted;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QPushButton* m_archive;
    QPushButton* m_delete;
};
