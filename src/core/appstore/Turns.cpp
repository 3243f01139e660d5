#include "core/appstore/Turns.h"

#include "core/agents/AgentCommand.h"
#include "core/agents/AgentSettings.h"
#include "core/agentstreams/ClaudeStream.h"
#include "core/agentstreams/CodexStream.h"
#include "core/appstore/AppStore.h"
#include "core/appstore/Notifier.h"
#include "core/appstore/StoreLog.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "core/shell/OrderedLines.h"
#include "core/shell/StreamingProcess.h"
#include "platform/ApplicationActivity.h"
#include "shared/models/AgentEvent.h"
#include "shared/text/Text.h"

#include <QPointer>

#include <csignal>

using namespace Qt::StringLiterals;

// What one turn's callbacks share: the chat as it was when the turn started, and what
// the agent has said so far.
struct Turns::Turn {
    QUuid chatId;
    ChatTab chat;
    Workspace workspace;
    // The agent's tool-call id -> the transcript item made for it.
    QHash<QString, QUuid> toolItems;
    bool sawError = false;
    bool sawFinished = false;
};

namespace {

// The bytes go to the JSON reader as they are: decoding them first would only be undone.
QList<AgentEvent> parseLine(const StreamingProcess::Pieces& line, bool codex, const QString& cwd)
{
    const QByteArray bytes = line.size() == 1 ? line.first() : line.join();
    return codex ? CodexStream::parse(QByteArrayView(bytes)) : ClaudeStream::parse(QByteArrayView(bytes), cwd);
}

QList<AgentEvent> parseLines(const QList<StreamingProcess::Pieces>& lines, bool codex, const QString& cwd)
{
    QList<AgentEvent> events;
    for (const StreamingProcess::Pieces& line : lines)
        events.append(parseLine(line, codex, cwd));
    return events;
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

// The interrupt, the terminate, and a shell's report of an interrupted child (128 plus
// the interrupt's number). An agent that exits with a code equal to either signal's number
// counts as stopped too: the status that this rule was made for did not tell them apart.
bool isStop(const ProcessEnd& end)
{
    if (const std::optional<int> signal = end.signal())
        return *signal == SIGINT || *signal == SIGTERM;
    if (const std::optional<int> code = end.exitCode())
        return *code == SIGINT || *code == SIGTERM || *code == 128 + SIGINT;
    return false;
}

// The last six non-empty lines of the agent's standard error.
QString tailLines(const QString& tail)
{
    QStringList lines = tail.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > 6)
        lines = lines.mid(lines.size() - 6);
    return lines.join(u'\n');
}

QString revertNote(const QString& message)
{
    return u"Note: the user reverted the workspace to how it was before this message: \""_s
        + Text::prefix(message, 200)
        + u"\". Changes you made from that point on have been undone; check the files before relying on them."_s;
}

const QString stoppedText = u"Stopped."_s;

} // namespace

Turns::Turns(AppStore& store)
    : m_store(store)
{
}

Turns::~Turns() = default;

void Turns::setProcess(const QUuid& chatId, std::shared_ptr<StreamingProcess> process)
{
    if (process)
        m_processes.insert(chatId, std::move(process));
    else
        m_processes.remove(chatId);
}

// ---- Sending ------------------------------------------------------------------------

void Turns::send(QString text, QUuid chatId, bool plan)
{
    const QString trimmed = Text::trimWhitespace(text);
    if (trimmed.isEmpty())
        return;
    const std::optional<AppStore::FoundChat> found = m_store.chat(chatId);
    if (!found || !m_store.repo(found->workspace.repoID))
        return;
    if (m_store.running().contains(chatId) || isReverting(found->workspace.id)) {
        QList<QueuedMessage> messages = m_store.queued(chatId);
        messages.append(QueuedMessage{.text = trimmed, .plan = plan});
        m_store.setQueued(chatId, std::move(messages));
        return;
    }
    const QUuid itemId = m_store.append(chatId, item(ChatItem::Kind::user, trimmed));
    // Busy from here on, also while the checkpoint is made: later messages queue.
    m_store.setRunning(chatId, true);
    checkpointAndStart(trimmed, chatId, itemId, found->workspace.path, plan);
}

QCoro::Task<void> Turns::checkpointAndStart(QString text, QUuid chatId, QUuid itemId, QString path, bool plan)
{
    QPointer<AppStore> self(&m_store);
    std::optional<QString> checkpoint;
    try {
        checkpoint = co_await Git::checkpoint(path);
    } catch (...) {
        Failure::log(std::current_exception(), lcStore(), u"no checkpoint before the message"_s);
    }
    if (!self)
        co_return;
    // Without a checkpoint the message is still sent; it just cannot be reverted to.
    m_store.update(chatId, itemId, [&](ChatItem& i) { i.checkpoint = checkpoint; });
    co_await startTurn(text, chatId, plan);
}

// ---- The turn -----------------------------------------------------------------------

bool Turns::leaveRunning(const QUuid& chatId)
{
    m_store.setRunning(chatId, false);
    return m_stopRequested.remove(chatId);
}

QCoro::Task<void> Turns::startTurn(QString text, QUuid chatId, bool plan)
{
    QPointer<AppStore> self(&m_store);
    // A stop (or a close, clear or archive) may come while the checkpoint is made or the
    // program is looked up, before there is a process to interrupt: honour it here.
    auto stillWanted = [&]() -> std::optional<AppStore::FoundChat> {
        std::optional<AppStore::FoundChat> found = m_store.chat(chatId);
        if (!found || !m_store.repo(found->workspace.repoID)) {
            leaveRunning(chatId);
            return std::nullopt;
        }
        if (m_stopRequested.contains(chatId)) {
            leaveRunning(chatId);
            m_store.append(chatId, item(ChatItem::Kind::error, stoppedText));
            return std::nullopt;
        }
        return found;
    };

    std::optional<AppStore::FoundChat> found = stillWanted();
    if (!found)
        co_return;
    const AgentSettings settings = AgentSettings::current();
    std::optional<QString> executable;
    Environment environment;
    try {
        executable = co_await settings.executable(found->chat.agent);
        if (self && executable) {
            const std::optional<Repo> r = m_store.repo(found->workspace.repoID);
            if (r)
                environment = co_await settings.environment(found->chat.agent, found->workspace, *r);
        }
    } catch (...) {
        Failure::log(std::current_exception(), lcStore(), u"looking up the agent program failed"_s);
        executable.reset();
    }
    if (!self)
        co_return;
    found = stillWanted();
    if (!found)
        co_return;
    const ChatTab tab = found->chat;
    if (!executable) {
        leaveRunning(chatId);
        m_store.append(chatId, item(ChatItem::Kind::error,
                                    agentDisplayName(tab.agent)
                                        + u" isn't installed. Install it from Settings → Agents."_s));
        co_return;
    }

    QString prompt = tab.revertNote ? *tab.revertNote + u"\n\n"_s + text : text;
    if (prompt.startsWith(u'-'))
        prompt.prepend(u' ');
    const QStringList args = AgentCommand::arguments(tab.agent, prompt, tab.sessionID, settings, plan, tab.model);

    auto process = std::make_shared<StreamingProcess>(*executable, args, found->workspace.path, environment);
    // Each line is one JSON event, and a tool's result can hold a whole large file: a cut
    // piece would not parse, so only a line past what any real event needs is skipped.
    process->setLineLimit(qsizetype(64) << 20, StreamingProcess::LongLine::Drop);
    auto turn = std::make_shared<Turn>();
    turn->chatId = chatId;
    turn->chat = tab;
    turn->workspace = found->workspace;
    const bool codex = tab.agent == AgentKind::codex;
    const QString cwd = found->workspace.path;

    // Recorded before the start, so that an exit delivered before start() returns finds it.
    setProcess(chatId, process);
    // A line of a read's size or more (a tool's output of a large file) is joined, decoded
    // and parsed on another thread. The store owns this object: while `self` lives, so does
    // `this`.
    auto lines = std::make_shared<OrderedLines<QList<AgentEvent>>>(
        [codex, cwd](const QList<StreamingProcess::Pieces>& batch) { return parseLines(batch, codex, cwd); },
        [self, this, turn](const QList<AgentEvent>& events) {
            for (const AgentEvent& event : events) {
                if (!self)
                    return false;
                turnEvent(*turn, event);
            }
            return bool(self);
        });
    auto onLine = [self, this, turn, codex, cwd, lines](StreamingProcess::Pieces line) {
        if (!self)
            return;
        if (lines->take(line))
            return;
        for (const AgentEvent& event : parseLine(line, codex, cwd)) {
            if (!self)
                return;
            turnEvent(*turn, event);
        }
    };
    auto onExit = [self, this, turn, lines](const ProcessEnd& end, const QString& tail) {
        if (self)
            lines->exit([self, this, turn, end, tail] {
                if (self)
                    turnExit(*turn, end, tail);
            });
    };
    std::optional<QString> failure;
    try {
        failure = co_await process->startUndecoded(std::move(onLine), std::move(onExit));
    } catch (...) {
        failure = Failure::sentence(std::current_exception(), lcStore(), u"The process could not be started."_s);
    }
    if (!self)
        co_return;
    if (failure) {
        if (m_processes.value(chatId) == process)
            setProcess(chatId, nullptr);
        leaveRunning(chatId);
        m_store.append(chatId, item(ChatItem::Kind::error,
                                    u"Couldn't start "_s + agentDisplayName(tab.agent) + u": "_s + *failure));
        co_return;
    }
    // The note has reached the agent; a launch that failed keeps it for the next turn.
    if (tab.revertNote)
        m_store.updateChat(chatId, [](ChatTab& t) { t.revertNote.reset(); });
    // A stop asked for while the program was starting found nothing to interrupt yet.
    if (m_stopRequested.contains(chatId) && m_processes.value(chatId) == process)
        process->stop();
}

void Turns::turnEvent(Turn& turn, const AgentEvent& event)
{
    const QUuid& chatId = turn.chatId;
    if (const auto* e = event.get<AgentEvent::Session>()) {
        const std::optional<AppStore::FoundChat> found = m_store.chat(chatId);
        if (found && found->chat.sessionID != e->id) {
            const QString id = e->id;
            m_store.updateChat(chatId, [&](ChatTab& t) { t.sessionID = id; });
        }
    } else if (const auto* e = event.get<AgentEvent::Text>()) {
        m_store.append(chatId, item(ChatItem::Kind::assistant, e->text));
    } else if (const auto* e = event.get<AgentEvent::Tool>()) {
        const auto known = turn.toolItems.constFind(e->id);
        if (known != turn.toolItems.constEnd()) {
            m_store.update(chatId, *known, [&](ChatItem& i) {
                i.detail = e->detail;
                if (e->payload)
                    i.payload = e->payload;
            });
        } else {
            ChatItem tool = item(ChatItem::Kind::tool, e->title);
            tool.detail = e->detail;
            tool.toolID = e->id;
            tool.payload = e->payload;
            const QUuid itemId = m_store.append(chatId, std::move(tool));
            turn.toolItems.insert(e->id, itemId);
            m_store.setAwaitsResult(chatId, itemId, true);
        }
        if (makesChanges(e->title))
            m_store.bumpChanges(turn.workspace.id);
    } else if (const auto* e = event.get<AgentEvent::ToolOutput>()) {
        const auto known = turn.toolItems.constFind(e->id);
        if (known != turn.toolItems.constEnd()) {
            m_store.update(chatId, *known, [&](ChatItem& i) {
                i.output = e->output;
                i.failed = e->failed;
            });
            m_store.setAwaitsResult(chatId, *known, false);
        }
        m_store.bumpChanges(turn.workspace.id);
    } else if (const auto* e = event.get<AgentEvent::Notice>()) {
        if (!e->text.isEmpty())
            m_store.append(chatId, item(ChatItem::Kind::notice, e->text));
    } else if (const auto* e = event.get<AgentEvent::Error>()) {
        turn.sawError = true;
        m_store.append(chatId, item(ChatItem::Kind::error, e->text));
    } else if (const auto* e = event.get<AgentEvent::Finished>()) {
        turn.sawFinished = true;
        if (e->summary)
            m_store.append(chatId, item(ChatItem::Kind::summary, *e->summary));
    }
}

void Turns::turnExit(Turn& turn, const ProcessEnd& end, const QString& stderrTail)
{
    const QUuid chatId = turn.chatId;
    const QUuid workspaceId = turn.workspace.id;
    setProcess(chatId, nullptr);
    // Whatever the agent did not answer, it never will.
    for (const QUuid& itemId : std::as_const(turn.toolItems))
        m_store.setAwaitsResult(chatId, itemId, false);
    // The real agents do not exit with a signal's status when interrupted (Claude Code
    // exits 0, Codex 1): a stop asked for through the store counts whatever the status.
    const bool stopped = leaveRunning(chatId) || isStop(end);

    if (!end.succeeded() && !turn.sawError && !turn.sawFinished) {
        const QString text = stopped ? stoppedText
                                     : agentDisplayName(turn.chat.agent) + u" exited with code "_s
                                           + QString::number(end.status()) + u".\n"_s + tailLines(stderrTail);
        m_store.append(chatId, item(ChatItem::Kind::error, text));
    }
    // The turn's last state is on disk before anything else happens.
    m_store.flushTranscript(chatId);
    m_store.bumpChanges(workspaceId);

    if (!stopped) {
        QList<QueuedMessage> messages = m_store.queued(chatId);
        if (!messages.isEmpty()) {
            const QueuedMessage next = messages.takeFirst();
            m_store.setQueued(chatId, std::move(messages));
            send(next.text, chatId, next.plan);
            return;
        }
    }

    if (m_store.selection() == workspaceId && ApplicationActivity::isActive()) {
        m_store.updateDockBadge();
        return;
    }
    m_store.setUnread(workspaceId, true);
    m_store.updateDockBadge();
    Notifier::turnFinished(turn.workspace, turn.sawError || (!end.succeeded() && !turn.sawFinished));
}

bool Turns::closeUnfinishedTurn(QList<ChatItem>& items)
{
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (it->kind == ChatItem::Kind::user)
            break;
        if (it->kind == ChatItem::Kind::summary || it->kind == ChatItem::Kind::error)
            return false;
    }
    items.append(item(ChatItem::Kind::error, stoppedText));
    return true;
}

// ---- Stopping -----------------------------------------------------------------------

void Turns::stop(const QUuid& id)
{
    QList<QUuid> ids{id};
    if (const std::optional<Workspace> w = m_store.workspace(id); w && w->extraChats) {
        for (const ChatTab& tab : *w->extraChats)
            ids.append(tab.id);
    }
    for (const QUuid& chatId : ids) {
        m_store.setQueued(chatId, std::nullopt);
        // The turn may still be making its checkpoint and have no process yet.
        if (m_store.running().contains(chatId))
            m_stopRequested.insert(chatId);
        // Interrupts now and terminates three seconds later; nothing once it has exited.
        if (const std::shared_ptr<StreamingProcess> process = m_processes.value(chatId))
            process->stop();
    }
}

void Turns::stopAll()
{
    for (const auto& process : std::as_const(m_processes)) {
        if (process)
            process->stop();
    }
}

// ---- Revert -------------------------------------------------------------------------

QCoro::Task<void> Turns::revert(QUuid chatId, QUuid itemId)
{
    QPointer<AppStore> self(&m_store);
    const std::optional<AppStore::FoundChat> found = m_store.chat(chatId);
    if (!found)
        co_return;
    const QUuid workspaceId = found->workspace.id;
    if (m_store.isRunning(workspaceId) || isReverting(workspaceId))
        co_return;
    const QList<ChatItem> items = m_store.transcript(chatId);
    const auto target =
        std::find_if(items.cbegin(), items.cend(), [&](const ChatItem& i) { return i.id == itemId; });
    if (target == items.cend() || !target->checkpoint)
        co_return;
    const QString message = target->text;

    m_reverting.insert(workspaceId);
    std::optional<QString> failure;
    try {
        co_await Git::restore(found->workspace.path, *target->checkpoint);
    } catch (...) {
        // The mark must not outlive the revert, or the workspace's messages would wait forever.
        failure = Failure::sentence(std::current_exception(), lcStore(), u"the files could not be restored."_s);
    }
    if (!self)
        co_return;
    if (failure) {
        m_store.setLastError(u"Couldn't revert: "_s + *failure);
        endRevert(workspaceId);
        co_return;
    }

    // Looked up again: the transcript may have changed while git ran.
    QList<ChatItem> current = m_store.transcript(chatId);
    const auto at = std::find_if(current.begin(), current.end(), [&](const ChatItem& i) { return i.id == itemId; });
    if (at != current.end()) {
        current.erase(at, current.end());
        m_store.setTranscript(chatId, std::move(current));
        m_store.persistTranscript(chatId);
    }
    if (found->chat.sessionID) {
        const QString note = revertNote(message);
        m_store.updateChat(chatId, [&](ChatTab& t) { t.revertNote = note; });
    }
    m_store.bumpChanges(workspaceId);
    // Last: what waited starts from the restored files and carries the note.
    endRevert(workspaceId);
}

void Turns::endRevert(const QUuid& workspaceId)
{
    m_reverting.remove(workspaceId);
    for (const ChatTab& tab : m_store.chats(workspaceId)) {
        QList<QueuedMessage> messages = m_store.queued(tab.id);
        if (messages.isEmpty() || m_store.running().contains(tab.id))
            continue;
        const QueuedMessage next = messages.takeFirst();
        m_store.setQueued(tab.id, std::move(messages));
        send(next.text, tab.id, next.plan);
    }
}
