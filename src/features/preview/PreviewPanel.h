#pragma once

#include "features/preview/PreviewWebView.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class ElidedLabel;
class EmptyState;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

// The Preview tab: a page in a web view (the address the run printed, or one typed into
// the panel's field) or one file of the worktree. The file belongs to the inspector; the
// panel shows whichever it is handed and clears it with its back button. While a file is
// shown no web view exists: going back makes a new one, which loads the page afresh.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // Changes the inspector's preview file (none: back to the page).
    using SetPreviewFile = std::function<void(std::optional<QString> file)>;

    PreviewPanel(AppStore& store, QUuid workspaceId, std::optional<QString> file, SetPreviewFile setPreviewFile,
                 QWidget* parent = nullptr);

    // The address that a text typed into the field stands for: as typed with http(s),
    // digits alone as a port on localhost, anything else behind "http://"; none for a
    // blank text or one that does not parse.
    static std::optional<QUrl> normalized(const QString& text);
    static QString emptyTitle();

    // Adopts the run's address when nothing is loaded or the page is on the same host.
    void syncRunURL();
    // The field's Return.
    void submitAddress();
    void reload();

    // The worktree-relative file shown, if any.
    std::optional<QString> file() const { return m_file; }
    void setFile(std::optional<QString> file);

    std::optional<QUrl> loadedURL() const { return m_loaded; }
    int reloadToken() const { return m_reloadToken; }

    QLineEdit* addressField() const { return m_address; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* reloadButton() const { return m_reload; }
    QToolButton* browserButton() const { return m_browser; }
    QToolButton* openButton() const { return m_open; }
    ElidedLabel* pathLabel() const { return m_path; }
    // The page's view while one is shown.
    PreviewWebView* webView() const { return m_web; }
    EmptyState* emptyState() const { return m_empty; }
    // The file's view while one is shown.
    QWidget* filePreview() const { return m_fileView; }

private:
    QWidget* makeHeader();
    EmptyState* makeEmptyState();
    void refresh();
    void restyle();
    QString filePath() const;

    AppStore& m_store;
    QUuid m_workspaceId;
    QString m_worktree;
    std::optional<QString> m_file;
    SetPreviewFile m_setPreviewFile;
    std::optional<QUrl> m_loaded;
    int m_reloadToken = 0;

    QWidget* m_urlRow = nullptr;
    QWidget* m_fileRow = nullptr;
    QToolButton* m_reload = nullptr;
    QLineEdit* m_address = nullptr;
    QToolButton* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_fileIcon = nullptr;
    ElidedLabel* m_path = nullptr;
    QToolButton* m_open = nullptr;
    QStackedLayout* m_content = nullptr;
    EmptyState* m_empty = nullptr;
    QPointer<PreviewWebView> m_web;
    QPointer<QWidget> m_fileView;
};
