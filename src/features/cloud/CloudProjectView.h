#pragma once

#include "features/commands/LeaveGuard.h"
#include "shared/cloud/CloudProject.h"
#include "shared/models/ReplyTicket.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AlertBox;
class AppStore;
class CloudBusyLabel;
class CloudEditorBody;
class CloudEditorHeader;
class CloudEmptyState;
class CloudFileList;
class CloudProjectToolbar;
class CloudStore;
class CodeEditor;
class MCPClient;
class MarkdownView;
class QLabel;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QToolBar;
class SizedWebSnippet;

// One cloud project in the window's detail: its files in a filtered list beside the open
// file, shown in the editor or, for Markdown, HTML and SVG, as a preview; saving back to
// the service; deploying; and the project's sheets. Made afresh for each project shown.
//
// The editor's text always belongs to the open file (`openPath`): each read carries a
// ticket and only the newest one for the current choice is applied; a read that fails
// puts the choice back on the open file without asking or reading again. Save writes the
// open file and waits while a file loads or the choice differs from it. Saves go out one
// at a time in the order they were asked for, even after the pane is gone. Unsaved edits
// are dropped only after "Discard unsaved changes?" (or on the project's deletion).
//
// Every reply re-checks that the pane still exists; a reply for a closed pane changes
// nothing but the service.
class CloudProjectView : public QWidget, public LeaveGuard {
    Q_OBJECT
public:
    // The project's sheets, by raw value.
    enum class CloudSheet { agent, checkpoints, dependencies, history, comments, search, env, deployments, settings };
    static QString rawValue(CloudSheet sheet);
    static std::optional<CloudSheet> sheetFromRawValue(const QString& raw);

    static constexpr int kListMin = 220;
    static constexpr int kListIdeal = 270;
    static constexpr int kListMax = 380;

    CloudProjectView(AppStore& store, CloudStore& cloud, MCPClient& client, QString projectID,
                     QWidget* parent = nullptr);
    ~CloudProjectView() override;

    const QString& projectID() const { return m_projectID; }
    // The store's record of the project, if it holds one.
    std::optional<CloudProject> project() const;
    // The project's name, or "Quillmere" while the store does not hold it.
    QString title() const;

    QStringList files() const { return m_files; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    // The files the filter lets through, in the list's order.
    QStringList listedFiles() const;

    std::optional<QString> selected() const { return m_selected; }
    // The file whose text the editor holds.
    std::optional<QString> openPath() const { return m_openPath; }
    QString content() const { return m_content; }
    QString original() const { return m_original; }
    bool hasUnsavedChanges() const { return m_content != m_original; }
    bool isLoadingFile() const { return m_loadingFile; }
    bool canSave() const;
    std::optional<QString> busy() const;
    // The message of the alert while it is up.
    std::optional<QString> info() const { return m_info; }
    bool showPreview() const { return m_showPreview; }
    void setShowPreview(bool preview);
    std::optional<CloudSheet> sheet() const { return m_sheet; }

    // Chooses a file as a click on its row does (none empties the editor without asking).
    void select(std::optional<QString> path);
    // Replaces the editor's text; the file then has unsaved changes until saved.
    void setContent(const QString& text);
    QCoro::Task<> reloadFiles();
    // Reads the list again, then the chosen file (asking first about unsaved changes).
    QCoro::Task<> reloadFilesAndReopen();
    // Writes the editor's text to the open file, after the saves asked for before.
    void save();
    // Asks, then deploys the project and shows the service's report.
    QCoro::Task<> deploy();
    // "All Comments…": asks about unsaved changes, then closes the file and shows the
    // comments of the whole project.
    QCoro::Task<> showAllComments();

    // Where the project's sheets are presented; `sheet` holds the one on show until
    // sheetDismissed().
    void presentSheet(CloudSheet sheet);
    void sheetDismissed();

    // The project is gone (deleted): its edits go without asking.
    void dropUnsavedChanges();

    // "Discard unsaved changes?": true for Discard.
    QCoro::Task<bool> confirmDiscard();

    bool holdsUnsavedWork() const override { return hasUnsavedChanges(); }
    QCoro::Task<bool> confirmLeave() override;

    QToolBar* toolBar() const;
    CloudProjectToolbar* projectToolbar() const { return m_toolbar; }
    CloudFileList* fileList() const { return m_list; }
    QLineEdit* filterField() const { return m_filterField; }
    CloudEditorHeader* editorHeader() const { return m_header; }
    CodeEditor* editor() const { return m_editor; }
    MarkdownView* markdownPreview() const;
    SizedWebSnippet* webPreview() const;
    QStackedWidget* body() const;
    QWidget* emptyState() const;
    QWidget* busyLabel() const;
    AlertBox* alert() const;

signals:
    void sheetChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SaveQueue;

    QSplitter* buildColumns();
    QWidget* buildFileColumn(QWidget* parent);
    QWidget* buildFilterBox(QWidget* parent);
    QWidget* buildEditorColumn(QWidget* parent);
    void addSaveShortcut();
    void connectControls();
    void restyle();
    QCoro::Task<> openFile(std::optional<QString> path);
    static QCoro::Task<> runSaves(QPointer<CloudProjectView> view, MCPClient* client, QString projectID,
                                  std::shared_ptr<SaveQueue> queue);
    void showInfo(const QString& text);
    void showFailure(const QString& text);
    void projectChanged();
    void refresh();
    void refreshList();
    void refreshBody();
    void refreshBusy();
    void openSheet(CloudSheet sheet);

    AppStore& m_store;
    CloudStore& m_cloud;
    MCPClient& m_client;
    const QString m_projectID;

    QStringList m_files;
    QString m_filter;
    std::optional<QString> m_selected;
    std::optional<QString> m_openPath;
    QString m_content;
    QString m_original;
    bool m_loadingFile = false;
    ReplyTicket m_readTicket;
    bool m_deploying = false;
    std::shared_ptr<SaveQueue> m_saves;
    std::optional<CloudSheet> m_sheet;
    bool m_showPreview = false;
    std::optional<QString> m_info;

    CloudProjectToolbar* m_toolbar;
    QWidget* m_fileColumn;
    QWidget* m_filterRow;
    QLabel* m_filterIcon;
    QLineEdit* m_filterField;
    CloudFileList* m_list;
    QWidget* m_editorColumn;
    CloudEditorHeader* m_header;
    CloudEditorBody* m_body;
    CodeEditor* m_editor;
    CloudEmptyState* m_empty;
    CloudBusyLabel* m_busyLabel;
    QPointer<AlertBox> m_alert;
};
