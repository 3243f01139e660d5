/*
 * Shows one chat as a transcript above a composer and links both to the store. The pane holds its
 * own copies of the workspace and chat; workspaceChanged refreshes them and passes them down to
 * both children. A revert request comes up from the transcript as an id, becomes a confirmation
 * box, and is checked again against the store before it runs. Drafts waiting in the store move
 * into the composer when the pane is shown, or when they arrive while it is visible and its draft
 * is empty.
 */
#include "features/chat/ChatView.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"
#include "features/chat/TranscriptView.h"
#include "shared/components/AlertBox.h"
#include "shared/components/KeyboardWalk.h"
#include "shared/components/UiLog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ChatView::ChatView(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspace(std::move(workspace))
    , m_chat(std::move(chat))
{
    setObjectName(u"chatView"_s);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_transcript = new TranscriptView(m_store, m_workspace, m_chat, this);
    stack->addWidget(m_transcript, 1);
    m_composer = new Composer(m_store, m_workspace, m_chat, this);
    stack->addWidget(m_composer, 0);

    // The signal carries only an id, so the item is looked up in the store's current transcript;
    // an id no longer there opens no box.
    connect(m_transcript, &TranscriptView::revertRequested, this, [this](const QUuid& itemId) {
        for (const ChatItem& item : m_store.transcript(m_chat.id))
            if (item.id == itemId)
                return revert(item);
    });
    connect(&m_store, &AppStore::workspaceChanged, this, [this](const QUuid& workspaceId) {
        if (workspaceId == m_workspace.id)
            refreshChat();
    });
    connect(&m_store, &AppStore::pendingDraftsChanged, this, [this](const QUuid& chatId) {
        // A draft stored while the pane is shown (an issue or link that made this
        // workspace) is taken at once, unless the user is writing.
        if (chatId == m_chat.id && isVisible() && m_composer->draft().isEmpty())
            takePendingDraft(false);
    });
}

ChatView::~ChatView() = default;

QUuid ChatView::chatId() const
{
    return m_chat.id;
}

QString ChatView::draft() const
{
    return m_composer->draft();
}

void ChatView::refreshChat()
{
    const std::optional<Workspace> workspace = m_store.workspace(m_workspace.id);
    // With the workspace gone the pane keeps its last copies.
    if (!workspace)
        return;
    m_workspace = *workspace;
    // A chat that is no longer listed leaves m_chat as it was, while the children still get the
    // new workspace.
    for (const ChatTab& chat : m_store.chats(m_workspace.id)) {
        if (chat.id == m_chat.id) {
            m_chat = chat;
            break;
        }
    }
    m_transcript->setChat(m_workspace, m_chat);
    m_composer->setChat(m_workspace, m_chat);
}

void ChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restored window, and must not move
    // the focus.
    if (event->spontaneous())
        return;
    // After the show, so that the editor can take the focus.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            takePendingDraft(true);
    });
}

void ChatView::takePendingDraft(bool focus)
{
    if (focus && !KeyboardWalk::focusIsWalking())
        m_composer->editor()->setFocus(Qt::OtherFocusReason);
    const std::optional<QString> text = m_store.pendingDraft(m_chat.id);
    if (!text)
        return;
    // Cleared on taking, so the next show does not put the same text over what the user wrote
    // since.
    m_store.setPendingDraft(m_chat.id, std::nullopt);
    m_composer->setDraft(*text);
}

void ChatView::revert(const ChatItem& item)
{
    // m_revertBox is a QPointer and turns null once the closed box is deleted, so a later request
    // can open a new one.
    if (!item.checkpoint || m_store.isRunning(m_workspace.id) || m_revertBox)
        return;
    auto* box = new AlertBox(this, u"Revert to before this message?"_s,
                             u"Files in "_s + m_workspace.name
                                 + u" go back to how they were when you sent it, and this message and everything "
                                   "after it are removed. Files git ignores (like node_modules) are left alone."_s,
                             {u"Revert"_s, u"Cancel"_s});
    box->setObjectName(u"revertBox"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(u"Revert"_s);
    QPushButton* revertButton = box->buttonAt(0);
    revertButton->setObjectName(u"revert"_s);
    box->buttonAt(1)->setObjectName(u"cancel"_s);
    box->setDestructive(0);
    // The box sits on the window, which outlives this view.
    connect(this, &QObject::destroyed, box, &QObject::deleteLater);
    m_revertBox = box;
    // The item is copied: the transcript may change while the box is open.
    connect(box, &QMessageBox::finished, this, [this, box, revertButton, item] {
        if (box->clickedButton() == revertButton)
            revertConfirmed(item);
    });
    box->open();
    emit revertBoxOpened(box);
}

void ChatView::revertConfirmed(const ChatItem& item)
{
    // Acts only if it still can: a turn may have started, or the item gone, while the
    // box was open.
    if (m_store.isRunning(m_workspace.id))
        return;
    // The item must still be in the transcript and still have its checkpoint.
    bool present = false;
    for (const ChatItem& current : m_store.transcript(m_chat.id))
        present |= current.id == item.id && current.checkpoint.has_value();
    if (!present)
        return;
    // The message text returns to the composer for editing, replacing the current draft, before
    // the detached revert starts.
    m_composer->setDraft(item.text);
    Failure::detach(m_store.revert(m_chat.id, item.id), lcUi(), u"reverting a chat failed"_s);
}

QMessageBox* ChatView::revertBox() const
{
    return m_revertBox;
}
