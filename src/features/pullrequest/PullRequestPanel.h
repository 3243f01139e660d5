#pragma once

#include "core/github/PullRequest.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class EmptyState;
class ErrorCard;
class PullRequestContent;
class QScrollArea;
class QStackedLayout;
class QLabel;

// The PR tab: the pull request whose head is the workspace's branch, read through gh, with
// its checks, the review actions and the merge controls; an empty state that points to
// Create PR when the branch has none. A pull request read with an address the workspace
// does not hold yet is recorded in the workspace.
//
// It loads when first shown and whenever its load key (workspace id, recorded address,
// change counter) moves; refresh and successful actions load directly. Loads overlap: each
// has a number, and a reply older than the newest one applied is dropped, so a slow old
// reply never replaces a newer one. The actions run in tasks of their own that outlive the
// panel: what they do to the store happens even when the tab has been closed meanwhile.
class PullRequestPanel : public QWidget {
    Q_OBJECT
public:
    // Asks whether to merge; true when the user chose Merge.
    using ConfirmMerge = std::function<bool(QWidget* parent, const QString& question, const QString& detail)>;

    // What one read of the branch's pull request gave: the pull request (none when the
    // branch has none), or the message of the failure.
    struct Reply {
        std::optional<GitHub::PullRequest> pr;
        std::optional<QString> error;
    };

    PullRequestPanel(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);
    ~PullRequestPanel() override;

    AppStore& store() const { return m_store; }
    QUuid workspaceId() const { return m_workspaceId; }
    // The record as the store holds it now, else as it was last seen.
    Workspace workspace() const;

    // "<id>-<recorded address>-<change counter>".
    QString loadKey() const;

    const std::optional<GitHub::PullRequest>& pr() const { return m_pr; }
    bool isLoaded() const { return m_loaded; }
    const std::optional<QString>& busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    // What failed, shown in bold above the error's text; empty when the text says it all.
    const QString& errorHeading() const { return m_errorHeading; }
    void setBusy(std::optional<QString> text);
    void setError(std::optional<QString> text, QString heading = QString());

    // Reads the pull request again and shows it; finished once the reply is applied or dropped.
    QCoro::Task<Reply> load();
    // Reads a branch's pull request; never throws.
    static QCoro::Task<Reply> read(QString branch, QString folder);
    // Takes the number of a load that is about to start.
    quint64 beginLoad() { return ++m_loadsStarted; }
    // Shows a load's reply unless a newer one is already shown; records a new address.
    void apply(quint64 load, const Reply& reply);

    // The window-modal question with Merge as the default button.
    static bool askToMerge(QWidget* parent, const QString& question, const QString& detail);
    const ConfirmMerge& confirmMerge() const { return m_confirm; }
    void setConfirmMerge(ConfirmMerge confirm) { m_confirm = std::move(confirm); }

    // The actions behind the buttons. The buttons start them and let them run; each is
    // finished when everything it does has happened.
    QCoro::Task<> fixChecks(QList<GitHub::Check> failed);
    QCoro::Task<> rerun(QString runID);
    void aiReview();
    QCoro::Task<> addressComments(GitHub::PullRequest pr);
    QCoro::Task<> pullBase();
    QCoro::Task<> markReady(GitHub::PullRequest pr);
    QCoro::Task<> merge(GitHub::PullRequest pr);

    QWidget* spinner() const { return m_spinner; }
    EmptyState* emptyState() const { return m_empty; }
    QLabel* emptyHint() const { return m_hint; }
    QLabel* emptyError() const;
    QLabel* emptyErrorHeading() const;
    // The detail on screen; none while the spinner or the empty state shows.
    PullRequestContent* content() const;
    QWidget* busyLabel() const;

signals:
    // A load's reply was applied (or dropped as older than the one shown).
    void loadFinished();
    void busyChanged();
    void errorChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class BusyLabel;

    void keyMayHaveChanged();
    void showState();
    void showBusy();
    void showEmptyText();
    void showContent();

    AppStore& m_store;
    QUuid m_workspaceId;
    Workspace m_lastKnown;
    QString m_key;
    ConfirmMerge m_confirm;

    std::optional<GitHub::PullRequest> m_pr;
    bool m_loaded = false;
    std::optional<QString> m_busy;
    std::optional<QString> m_error;
    QString m_errorHeading;
    quint64 m_loadsStarted = 0;
    quint64 m_loadShown = 0;

    QStackedLayout* m_pages;
    QWidget* m_spinner;
    QScrollArea* m_scroll;
    QPointer<PullRequestContent> m_content;
    EmptyState* m_empty;
    QLabel* m_hint;
    ErrorCard* m_emptyErrorCard;
    BusyLabel* m_busyLabel;
};
