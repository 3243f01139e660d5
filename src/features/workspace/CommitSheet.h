#pragma once

#include "shared/components/SheetDialog.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QPointer>

class AppStore;
class CommitMessageEdit;
class QCheckBox;
class QLabel;

// Commits everything in a workspace's worktree with the message as typed and, when asked,
// pushes its branch to origin. It closes itself once both steps went through; a failure
// goes to AppStore::lastError() and leaves the sheet open with the message, so that the
// user can try again (a second try makes no second commit: nothing is left uncommitted).
//
// Made for each opening and deleted when closed. Cancel closes it at once; git goes on,
// and its outcome still reaches the store.
class CommitSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    CommitSheet(AppStore& store, Workspace workspace, QWidget* parent = nullptr);

    Workspace workspace() const { return m_workspace; }
    CommitMessageEdit* messageEdit() const { return m_message; }
    QCheckBox* pushSwitch() const { return m_push; }
    QString message() const;
    bool push() const;
    bool isWorking() const { return m_working; }

    // The action button's text (with its ampersand escaped).
    static QString actionTitle(bool push);


    // Runs the commit (and push); the sheet may be gone before the task ends.
    QCoro::Task<> commit();

private:
    static QCoro::Task<> commitIn(AppStore* store, QPointer<CommitSheet> sheet, Workspace workspace, QString message,
                                  bool push);
    void setWorking(bool working);
    void refreshAction();

    AppStore& m_store;
    Workspace m_workspace;
    bool m_working = false;
    CommitMessageEdit* m_message;
    QCheckBox* m_push;
};
