// Sending messages, their queue, and the agent turn from its start to its exit.

#include "core/appstore/AppStore.h"

#include "core/agents/AgentCommand.h"
#include "core/agents/AgentSettings.h"
#include "core/agentstreams/ClaudeStream.h"
#include "core/agentstreams/CodexStream.h"
#include "core/appstore/Notifier.h"
#include "core/git/Git.h"
#include "core/shell/StreamingProcess.h"
#include "platform/ApplicationActivity.h"
#include "shared/models/AgentEvent.h"
#include "shared/models/Text.h"

#include <QPointer>

// What one turn's callbacks share: the chat as it was when the turn started, and what
// the agent has said so far.
struct AppStore::Turn {
    QUuid chatId;
    // A copy, so turnExit can still name the agent after the chat has been changed or removed.
    ChatTab chat;
    Workspace workspace;
    // The agent's tool-call id -> the transcript item made for it.
    QHash<QString, QUuid> toolItems;
    // Set by an Error event. The transcript then already shows what went wrong, and turnExit adds
    // no second error for the exit status.
    bool sawError = false;
    // Set by a Finished event. A non-zero exit after it is not reported as a failure.
    bool sawFinished = false;
};

namespace {

QString displayName(AgentKind agent)
{
    return agent == AgentKind::codex ? QStringLiteral("Codex") : QStringLiteral("Claude Code");
}

ChatItem item(ChatItem::Kind kind, QString text)
{
    ChatItem i;
    i.kind = kind;
    i.text = std::move(text);
    return i;
}

// Tools whose call changes files as soon as it is announced.
bool makesChanges(const QString& title)
{
    return title == u"Edit" || title == u"Write" || title == u"MultiEdit" || title == u"NotebookEdit";
}

// The interrupt, the terminate, and a shell's report of an interrupted child.
bool isStopStatus(int status)
{
    // 130 is 128 + 2, the shell convention for a child ended by signal 2.
    return status == 2 || status == 15 || status == 130;
}

// The last six non-empty lines of the agent's standard error.
QString tailLines(const QString& tail)
{
    QStringList lines = tail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With ten lines, mid(4) keeps those at index 4 to 9; with six or fewer nothing is cut.
    if (lines.size() > 6)
        lines = lines.mid(lines.size() - 6);
    return lines.join(QLatin1Char('\n'));
}

const QString stoppedText = QStringLiteral("Stopped.");

} // namespace

// ---- Transcript changes -------------------------------------------------------------

QUuid AppStore::append(const QUuid& chatId, ChatItem item)
{
    // Read before the item is moved from. Callers keep the id to find the item again later, since
    // its position may shift.
    const QUuid id = item.id;
    transcriptAppend(chatId, std::move(item));
    persistTranscript(chatId);
    return id;
}

// Finds the item by id, lets the callback edit a copy, and stores that copy through
// transcriptReplace before persisting it. A chat or item that is gone is passed over silently,
// which callers rely on because the transcript may be cleared or cut while they wait.
void AppStore::update(const QUuid& chatId, const QUuid& itemId, const std::function<void(ChatItem&)>& change)
{
    const auto it = m_transcripts.constFind(chatId);
    if (it == m_transcripts.constEnd())
        return;
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (it->at(i).id != itemId)
            continue;
        ChatItem changed = it->at(i);
        change(changed);
        transcriptReplace(chatId, int(i), std::move(changed));
        persistTranscript(chatId);
        return;
    }
}

// ---- Sending ------------------------------------------------------------------------

bool AppStore::isRunning(const QUuid& id) const
{
    // The id may be a chat's or a workspace's. A workspace's first chat shares its id, so both are
    // answered here when that chat is busy.
    if (m_running.contains(id))
        return true;
    // Otherwise the id may name a workspace whose extra chats are busy, so these are checked one
    // by one. An extra chat's own id matches no workspace and ends in false.
    for (const Workspace& w : m_workspaces) {
        if (w.id != id)
            continue;
        if (w.extraChats) {
            for (const ChatTab& tab : *w.extraChats) {
                if (m_running.contains(tab.id))
                    return true;
            }
        }
        return false;
    }
    return false;
}

// Entry point for new messages and, through turnExit, for queued ones. Blank text and chats whose
// workspace or repository is gone are dropped without a message. A busy chat queues the text; an
// idle one shows it at once and starts the chain checkpointAndStart, startTurn, then turnEvent and
// turnExit from the process.
void AppStore::send(QString text, QUuid chatId, bool plan)
{
    const QString trimmed = Text::trimWhitespace(text);
    if (trimmed.isEmpty())
        return;
    const std::optional<FoundChat> found = chat(chatId);
    if (!found || !repo(found->workspace.repoID))
        return;
    if (m_running.contains(chatId)) {
        // The queue keeps sending order, and each message keeps its own plan flag. turnExit takes
        // one message from the front when a turn ends without a stop.
        QList<QueuedMessage> messages = m_queued.value(chatId);
        messages.append(QueuedMessage{.text = trimmed, .plan = plan});
        setQueued(chatId, std::move(messages));
        return;
    }
    const QUuid itemId = append(chatId, item(ChatItem::Kind::user, trimmed));
    // Busy from here on, also while the checkpoint is made: later messages queue.
    setRunning(chatId, true);
    // Not awaited, so send returns while git works. The arguments are taken by value because the
    // coroutine outlives this call's locals.
    checkpointAndStart(trimmed, chatId, itemId, found->workspace.path, plan);
}

// Runs before the agent is launched, so the checkpoint holds the files as they were before this
// message; revert restores exactly that state. The id ties the checkpoint to the user item that
// send appended.
QCoro::Task<void> AppStore::checkpointAndStart(QString text, QUuid chatId, QUuid itemId, QString path, bool plan)
{
    QPointer<AppStore> self(this);
    std::optional<QString> checkpoint;
    try {
        checkpoint = co_await Git::checkpoint(path);
    } catch (...) {
        // Without a checkpoint the message is still sent; it just cannot be reverted to.
    }
    if (!self)
        co_return;
    update(chatId, itemId, [&](ChatItem& i) { i.checkpoint = checkpoint; });
    co_await startTurn(text, chatId, plan);
}

// ---- The turn -----------------------------------------------------------------------

bool AppStore::leaveRunning(const QUuid& chatId)
{
    // The busy mark and the stop request are cleared together. A request left behind would end the
    // chat's next turn before it began. The return value tells whether a stop had been asked for.
    setRunning(chatId, false);
    return m_stopRequested.remove(chatId);
}

// Expects the chat to be marked running already. A path that gives up before the process has
// started must call leaveRunning, or later messages would queue behind a turn that never ends.
// After a successful start that duty passes to turnExit.
QCoro::Task<void> AppStore::startTurn(QString text, QUuid chatId, bool plan)
{
    QPointer<AppStore> self(this);
    // A stop (or a close, clear or archive) may come while the checkpoint is made or the
    // program is looked up, before there is a process to interrupt: honour it here.
    auto stillWanted = [&]() -> std::optional<FoundChat> {
        std::optional<FoundChat> found = chat(chatId);
        // With the chat or its repository gone there is no place to report to, so the turn ends
        // silently.
        if (!found || !repo(found->workspace.repoID)) {
            leaveRunning(chatId);
            return std::nullopt;
        }
        if (m_stopRequested.contains(chatId)) {
            leaveRunning(chatId);
            append(chatId, item(ChatItem::Kind::error, stoppedText));
            return std::nullopt;
        }
        return found;
    };

    std::optional<FoundChat> found = stillWanted();
    if (!found)
        co_return;
    const AgentSettings settings = AgentSettings::current();
    std::optional<QString> executable;
    Shell::Environment environment;
    try {
        executable = co_await settings.executable(found->chat.agent);
        // The store is tested again between the two lookups, because repo() reads its members and
        // the first lookup may have suspended.
        if (self && executable) {
            const std::optional<Repo> r = repo(found->workspace.repoID);
            if (r)
                environment = co_await settings.environment(found->chat.agent, found->workspace, *r);
        }
    } catch (...) {
        executable.reset();
    }
    if (!self)
        co_return;
    // Checked a second time because the lookups may have suspended. It also renews the copy, so
    // the session id, model and revert note used below are current.
    found = stillWanted();
    if (!found)
        co_return;
    const ChatTab tab = found->chat;
    if (!executable) {
        leaveRunning(chatId);
        append(chatId, item(ChatItem::Kind::error,
                            displayName(tab.agent)
                                + QStringLiteral(" isn't installed. Install it from Settings → Agents.")));
        co_return;
    }

    QString prompt = tab.revertNote ? *tab.revertNote + QStringLiteral("\n\n") + text : text;
    // A prompt such as "-v" becomes " -v", so the agent's program does not read it as an option.
    if (prompt.startsWith(QLatin1Char('-')))
        prompt.prepend(QLatin1Char(' '));
    const QStringList args =
        AgentCommand::arguments(tab.agent, prompt, tab.sessionID, settings, plan, tab.model);

    auto process = std::make_shared<StreamingProcess>(*executable, args, found->workspace.path, environment);
    // Shared by both callbacks, which keep it alive after this coroutine has returned.
    auto turn = std::make_shared<Turn>();
    turn->chatId = chatId;
    turn->chat = tab;
    turn->workspace = found->workspace;
    const bool codex = tab.agent == AgentKind::codex;
    const QString cwd = found->workspace.path;

    // Recorded before the start, so that an exit delivered before start() returns finds it.
    setProcess(chatId, process);
    auto onLine = [self, turn, codex, cwd](const QString& line) {
        if (!self)
            return;
        const QList<AgentEvent> events = codex ? CodexStream::parse(line) : ClaudeStream::parse(line, cwd);
        for (const AgentEvent& event : events) {
            // Tested for each event, since handling the previous one may have led to the store's
            // end.
            if (!self)
                return;
            self->turnEvent(*turn, event);
        }
    };
    auto onExit = [self, turn](int status, const QString& tail) {
        if (self)
            self->turnExit(*turn, status, tail);
    };
    // Holds a text only if the launch failed; empty means that the process started and its
    // callbacks take over.
    std::optional<QString> failure;
    try {
        failure = co_await process->start(std::move(onLine), std::move(onExit));
    } catch (...) {
        failure = QStringLiteral("The process could not be started.");
    }
    if (!self)
        co_return;
    if (failure) {
        // Cleared only if the entry is still this process, so a newer one is not lost.
        if (m_processes.value(chatId) == process)
            setProcess(chatId, nullptr);
        leaveRunning(chatId);
        append(chatId, item(ChatItem::Kind::error,
                            QStringLiteral("Couldn't start ") + displayName(tab.agent) + QStringLiteral(": ")
                                + *failure));
        co_return;
    }
    // The note has reached the agent; a launch that failed keeps it for the next turn.
    if (tab.revertNote)
        updateChat(chatId, [](ChatTab& t) { t.revertNote.reset(); });
    // A stop asked for while the program was starting found nothing to interrupt yet.
    if (m_stopRequested.contains(chatId) && m_processes.value(chatId) == process)
        process->stop();
}

void AppStore::turnEvent(Turn& turn, const AgentEvent& event)
{
    const QUuid& chatId = turn.chatId;
    if (const auto* e = event.get<AgentEvent::Session>()) {
        const std::optional<FoundChat> found = chat(chatId);
        // An agent may repeat its session id, so the chat is touched only when it differs. The
        // stored id goes into the next turn's arguments.
        if (found && found->chat.sessionID != e->id) {
            const QString id = e->id;
            updateChat(chatId, [&](ChatTab& t) { t.sessionID = id; });
        }
    } else if (const auto* e = event.get<AgentEvent::Text>()) {
        append(chatId, item(ChatItem::Kind::assistant, e->text));
    } else if (const auto* e = event.get<AgentEvent::Tool>()) {
        // The same call id can be announced more than once. A repeat updates the existing item,
        // and an announcement without a payload leaves the earlier payload in place.
        const auto known = turn.toolItems.constFind(e->id);
        if (known != turn.toolItems.constEnd()) {
            update(chatId, *known, [&](ChatItem& i) {
                i.detail = e->detail;
                if (e->payload)
                    i.payload = e->payload;
            });
        } else {
            ChatItem tool = item(ChatItem::Kind::tool, e->title);
            tool.detail = e->detail;
            tool.toolID = e->id;
            tool.payload = e->payload;
            turn.toolItems.insert(e->id, append(chatId, std::move(tool)));
        }
        if (makesChanges(e->title))
            bumpChanges(turn.workspace.id);
    } else if (const auto* e = event.get<AgentEvent::ToolOutput>()) {
        const auto known = turn.toolItems.constFind(e->id);
        if (known != turn.toolItems.constEnd()) {
            update(chatId, *known, [&](ChatItem& i) {
                i.output = e->output;
                i.failed = e->failed;
            });
        }
        // Done even for an unknown call id: the tool has run and may have changed files, although
        // there is no item to show its output in.
        bumpChanges(turn.workspace.id);
    } else if (const auto* e = event.get<AgentEvent::Notice>()) {
        if (!e->text.isEmpty())
            append(chatId, item(ChatItem::Kind::notice, e->text));
    } else if (const auto* e = event.get<AgentEvent::Error>()) {
        turn.sawError = true;
        append(chatId, item(ChatItem::Kind::error, e->text));
    } else if (const auto* e = event.get<AgentEvent::Finished>()) {
        turn.sawFinished = true;
        if (e->summary)
            append(chatId, item(ChatItem::Kind::summary, *e->summary));
    }
}

void AppStore::turnExit(Turn& turn, int status, const QString& stderrTail)
{
    const QUuid chatId = turn.chatId;
    const QUuid workspaceId = turn.workspace.id;
    // The process entry and the busy mark are both cleared before the queue is looked at.
    // Otherwise send would find the chat busy and put the message back in the queue.
    setProcess(chatId, nullptr);
    // The real agents do not exit with a signal's status when interrupted (Claude Code
    // exits 0, Codex 1): a stop asked for through the store counts whatever the status.
    const bool stopped = leaveRunning(chatId) || isStopStatus(status);

    // Status 1 with neither an Error nor a Finished event gives "Claude Code exited with code 1."
    // and the last error lines, or just "Stopped." after a stop. Status 0 adds nothing.
    if (status != 0 && !turn.sawError && !turn.sawFinished) {
        const QString text = stopped ? stoppedText
                                     : displayName(turn.chat.agent) + QStringLiteral(" exited with code ")
                                           + QString::number(status) + QStringLiteral(".\n")
                                           + tailLines(stderrTail);
        append(chatId, item(ChatItem::Kind::error, text));
    }
    bumpChanges(workspaceId);

    // After a stop the next message must not start by itself, so the queue is left alone.
    if (!stopped) {
        QList<QueuedMessage> messages = m_queued.value(chatId);
        if (!messages.isEmpty()) {
            const QueuedMessage next = messages.takeFirst();
            // The shortened queue is stored before sending, so the message taken out cannot be
            // sent twice.
            setQueued(chatId, std::move(messages));
            send(next.text, chatId, next.plan);
            // The chat goes straight into its next turn, so the unread mark and the notification
            // wait until the queue is empty.
            return;
        }
    }

    // The user is already looking at this workspace, so it gets no unread mark or notification.
    if (m_selection == workspaceId && ApplicationActivity::isActive()) {
        updateDockBadge();
        return;
    }
    setUnread(workspaceId, true);
    updateDockBadge();
    // The second argument reports failure: true after an Error event whatever the status, and for
    // a non-zero status only if no Finished event came.
    Notifier::turnFinished(turn.workspace, turn.sawError || (status != 0 && !turn.sawFinished));
}
