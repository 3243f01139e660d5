#pragma once

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class ElidedLabel;
class EmptyState;
class LogView;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
struct Repo;

// The Run tab: the project's run command for one workspace. Without a run script it shows
// a form that suggests commands from the worktree's files and saves the typed one as the
// repository's run script before starting it; with one, the command, the address the run
// printed (a button to the Preview tab), the repository's further actions, Run or Stop,
// and the log. The runs, logs and addresses belong to the store; the panel only asks it.
class RunPanel : public QWidget {
    Q_OBJECT
public:
    using OpenPreview = std::function<void()>;

    RunPanel(AppStore& store, QUuid workspaceId, OpenPreview onOpenPreview, QWidget* parent = nullptr);

    // Commands that would start the app in this folder, decided by the files it holds
    // (package manager lock files, manage.py, Cargo.toml, index.html); none when nothing fits.
    static QStringList suggestions(const QString& folder);

    // Saves the typed command, exactly as typed, as the run script and starts it; nothing
    // when the repository is gone or the command is blank.
    void saveAndRun();

    bool showsSetup() const;
    QLineEdit* scriptField() const { return m_field; }
    QPushButton* saveAndRunButton() const { return m_saveAndRun; }
    QList<QPushButton*> suggestionButtons() const { return m_suggestionButtons; }
    ElidedLabel* commandLabel() const { return m_command; }
    // Each shown only when it applies.
    QPushButton* addressButton() const { return m_address; }
    QToolButton* actionsButton() const { return m_actions; }
    // Reads "Run" or "Stop".
    QPushButton* runButton() const { return m_run; }
    LogView* logView() const { return m_log; }
    // Shown in the log's place while the workspace's log is empty.
    EmptyState* logEmptyState() const { return m_logEmpty; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSetup(const std::optional<Repo>& repo);
    QWidget* makeControls();
    std::optional<Repo> repo() const;
    void refresh();
    void refreshActions(const std::optional<Repo>& repo);
    void runOrStop();
    void restyle();

    AppStore& m_store;
    QUuid m_workspaceId;
    OpenPreview m_onOpenPreview;
    QStackedLayout* m_pages;
    QWidget* m_setup = nullptr;
    QWidget* m_controls = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_saveAndRun = nullptr;
    QList<QPushButton*> m_suggestionButtons;
    ElidedLabel* m_command = nullptr;
    QPushButton* m_address = nullptr;
    QToolButton* m_actions = nullptr;
    QPushButton* m_run = nullptr;
    QStackedWidget* m_logPages = nullptr;
    EmptyState* m_logEmpty = nullptr;
    LogView* m_log = nullptr;
};
