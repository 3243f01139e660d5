#pragma once

#include "core/git/FileChange.h"
#include "features/changes/ChangesLoader.h"
#include "shared/models/DiffComment.h"
#include "shared/models/ReplyTicket.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class DiffTextView;
class DiffToolbar;
class EmptyState;
class FileListModel;
class QLabel;
class QListView;
class QMenu;
class QStackedLayout;

// The Changes tab: the workspace's files that differ from its base branch, the diff of
// the selected one, viewed marks, and the line comments that go to the agent in one
// message. It reads the files again whenever the workspace's change counter moves and
// writes their line totals to the store.
//
// Loads overlap as the agent works: one reload runs at a time and a bump meanwhile
// makes it run once more when it ends; of several diff loads only the latest one shows.
// The diff on screen stays until the next one arrives, and comments name its file.
class ChangesView : public QWidget {
    Q_OBJECT
public:
    using PreviewAction = std::function<void(const QString& path)>;
    enum class FileAction { preview, open, reveal };

    ChangesView(AppStore& store, QUuid workspaceId, PreviewAction onPreview,
                ChangesLoader loader = ChangesLoader::git(), QWidget* parent = nullptr);
    ~ChangesView() override;

    // The setting that chooses the split layout for every workspace.
    static QString splitDiffKey();
    // 12 px of insets and 31 px per file, up to eight files.
    static int listHeight(qsizetype files);
    // The message that Send to Agent posts.
    static QString message(const QList<DiffComment>& comments);

    const QList<FileChange>& files() const;
    std::optional<QString> selected() const { return m_selected; }
    // As a click on the file's row: the file's diff loads.
    void select(const QString& path);
    // The diff on screen, and the file it belongs to.
    const QString& diff() const { return m_diff; }
    std::optional<QString> shownPath() const { return m_shownPath; }
    bool isLoading() const { return m_loading; }
    bool isSplit() const { return m_split; }
    void setSplit(bool split);
    bool showsEmptyState() const;

    // Reads the files again now, or after the reload under way. The first read starts by
    // itself a turn of the event loop after the view is made, or after its window's first
    // frame while that is awaited.
    void reload();

    // Records a comment on a line of the diff on screen.
    void addComment(qint64 line, const QString& text);
    void sendComments();
    void discardComments();

    // A file row's context menu, and what its items do.
    static void fillFileMenu(QMenu& menu);
    void perform(FileAction action, const QString& path);

    QListView* fileList() const { return m_list; }
    DiffTextView* diffView() const { return m_diffView; }
    DiffToolbar* toolbar() const { return m_toolbar; }
    // Made when first shown: none until then.
    EmptyState* emptyState() const { return m_empty; }
    QWidget* spinner() const;

signals:
    // A reload ended and the diff it asked for is on screen.
    void reloaded();
    // A diff load's result is on screen.
    void diffShown();

private:
    QWidget* buildListAndDiffPage();
    void setUpFileList();
    void followSplitSetting();
    void connectControls();
    void connectStore();
    Workspace workspace() const;
    QCoro::Task<void> runReloads();
    QCoro::Task<void> loadDiff();
    void startDiffLoad();
    void applyFiles(QList<FileChange> list);
    void showDiff(const QString& text, std::optional<QString> path);
    void setLoading(bool loading);
    void syncSelection();
    void refreshToolbar();
    void refreshComments();
    void showFileMenu(const QPoint& pos);

    AppStore& m_store;
    QUuid m_workspaceId;
    Workspace m_lastKnown;
    PreviewAction m_onPreview;
    ChangesLoader m_loader;

    std::optional<QString> m_selected;
    QString m_diff;
    std::optional<QString> m_shownPath;
    bool m_loading = false;
    bool m_split = false;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    bool m_everReloaded = false;
    ReplyTicket m_diffTicket;
    bool m_syncing = false;

    QStackedLayout* m_pages;
    EmptyState* m_empty;
    QWidget* m_listPage = nullptr;
    QListView* m_list;
    FileListModel* m_model;
    DiffToolbar* m_toolbar;
    DiffTextView* m_diffView;
};
