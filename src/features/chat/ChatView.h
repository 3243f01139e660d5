#pragma once

#include "shared/models/ChatItem.h"
#include "shared/models/ChatTab.h"
#include "shared/models/Workspace.h"

#include <QPointer>
#include <QWidget>

class AppStore;
class Composer;
class QMessageBox;
class TranscriptView;

// One chat of a workspace: its transcript above the composer. The workspace view makes a
// new pane for another chat id only; the pane follows the store's changes of its
// workspace and chat itself, and its draft lives as long as it does.
//
// Each time the pane comes on screen it focuses the editor and takes the chat's pending
// draft from the store; one that arrives while it is shown and the draft is empty is
// taken at once (typed text is never replaced from outside).
//
// Reverting to before a message asks first, in a window-modal box, and is offered only
// while no chat of the workspace runs, since the store refuses it then.
class ChatView : public QWidget {
    Q_OBJECT
public:
    ChatView(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent = nullptr);
    ~ChatView() override;

    QUuid chatId() const;
    const Workspace& workspace() const { return m_workspace; }
    const ChatTab& chat() const { return m_chat; }

    TranscriptView* transcript() const { return m_transcript; }
    Composer* composer() const { return m_composer; }
    QString draft() const;

    // Asks whether to revert to before `item` (a user message with a checkpoint).
    void revert(const ChatItem& item);
    // The open revert confirmation, if any.
    QMessageBox* revertBox() const;

signals:
    // The revert confirmation opened (tests answer it).
    void revertBoxOpened(QMessageBox* box);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshChat();
    void takePendingDraft(bool focus);
    void revertConfirmed(const ChatItem& item);

    AppStore& m_store;
    Workspace m_workspace;
    ChatTab m_chat;
    TranscriptView* m_transcript;
    Composer* m_composer;
    QPointer<QMessageBox> m_revertBox;
};
