// Reverting a workspace to the checkpoint of one of the user's messages.

#include "core/appstore/AppStore.h"

#include "core/git/Git.h"
#include "core/git/GitError.h"
#include "shared/models/Text.h"

#include <QPointer>

namespace {

QString revertNote(const QString& message)
{
    return QStringLiteral("Note: the user reverted the workspace to how it was before this message: \"")
        + Text::prefix(message, 200)
        + QStringLiteral("\". Changes you made from that point on have been undone; check the files "
                         "before relying on them.");
}

} // namespace

QCoro::Task<void> AppStore::revert(QUuid chatId, QUuid itemId)
{
    // The store may be destroyed while git runs. This guarded pointer then becomes null, and it is
    // tested after the suspension before a member is touched.
    QPointer<AppStore> self(this);
    const std::optional<FoundChat> found = chat(chatId);
    if (!found)
        co_return;
    const QUuid workspaceId = found->workspace.id;
    // Asked with the workspace's id, not the chat's, so a turn in another chat of the workspace
    // also blocks the revert: they all work in the folder about to be restored.
    if (isRunning(workspaceId))
        co_return;
    const QList<ChatItem> items = transcript(chatId);
    const auto target =
        std::find_if(items.cbegin(), items.cend(), [&](const ChatItem& i) { return i.id == itemId; });
    if (target == items.cend() || !target->checkpoint)
        co_return;
    const QString message = target->text;

    std::optional<QString> failure;
    try {
        co_await Git::restore(found->workspace.path, *target->checkpoint);
    } catch (const GitError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // On failure the transcript stays whole, so it never claims an undo that git did not make.
    if (failure) {
        setLastError(QStringLiteral("Couldn't revert: ") + *failure);
        co_return;
    }

    // Looked up again: the transcript may have changed while git ran.
    QList<ChatItem> current = transcript(chatId);
    const auto at = std::find_if(current.begin(), current.end(), [&](const ChatItem& i) { return i.id == itemId; });
    if (at != current.end()) {
        // The message itself goes too: reverting to the third of five items leaves two.
        current.erase(at, current.end());
        setTranscript(chatId, std::move(current));
        persistTranscript(chatId);
    }
    // A session still remembers the undone work, so startTurn puts this note ahead of the next
    // prompt. Without a session there is no memory to correct.
    if (found->chat.sessionID) {
        const QString note = revertNote(message);
        updateChat(chatId, [&](ChatTab& t) { t.revertNote = note; });
    }
    bumpChanges(workspaceId);
}
