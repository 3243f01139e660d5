// The project's own run command (a development server, say) beside the agent.

#include "core/appstore/AppStore.h"

#include "core/agents/WorkspaceEnv.h"
#include "core/shell/LoginEnvironment.h"
#include "core/shell/StreamingProcess.h"
#include "shared/models/Text.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

constexpr qsizetype logLimit = 200000;
constexpr qsizetype logKept = 150000;

// Terminal control sequences (colours, cursor moves) have no place in a plain-text log.
const QRegularExpression& controlSequence()
{
    static const QRegularExpression re(QStringLiteral("\x1B\\[[0-9;?]*[ -/]*[@-~]"));
    return re;
}

const QRegularExpression& localAddress()
{
    static const QRegularExpression re(
        QStringLiteral("https?://(localhost|127\\.0\\.0\\.1|0\\.0\\.0\\.0|\\[::1?\\])(:\\d+)?[^\\s'\"]*"));
    return re;
}

// The first local server address of a line, with the all-zero host made reachable.
std::optional<QUrl> findLocalAddress(const QString& line)
{
    const QRegularExpressionMatch match = localAddress().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    QString text = match.captured(0);
    text.replace(QStringLiteral("0.0.0.0"), QStringLiteral("localhost"));
    const QString trimmed = QStringLiteral(".,)");
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trimmed.contains(text.at(start)))
        ++start;
    while (end > start && trimmed.contains(text.at(end - 1)))
        --end;
    const QUrl url(text.mid(start, end - start), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

void AppStore::startRun(const QUuid& workspaceId, std::optional<QString> command)
{
    const std::optional<Workspace> w = workspace(workspaceId);
    if (!w)
        return;
    const std::optional<Repo> repo = this->repo(w->repoID);
    if (!repo)
        return;

    const std::shared_ptr<StreamingProcess> running = runProcess(workspaceId);
    if (running || m_runLaunches.contains(workspaceId)) {
        if (!command)
            return;
        m_runLaunches.remove(workspaceId);
        if (running) {
            stopProcess(running);
            setRunProcess(workspaceId, nullptr);
        }
    }

    const QString line = Text::trimWhitespace(command ? *command : repo->runScript);
    if (line.isEmpty())
        return;

    setRunLog(workspaceId, QStringLiteral("$ ") + line + u'\n');
    setRunURL(workspaceId, std::nullopt);
    const quint64 ticket = ++m_runTickets;
    m_runLaunches.insert(workspaceId, ticket);
    // A detached task: it catches everything itself.
    launchRun(workspaceId, line, *w, *repo, ticket);
}

QCoro::Task<void> AppStore::launchRun(QUuid workspaceId, QString command, Workspace workspace, Repo repo,
                                      quint64 ticket)
{
    QPointer<AppStore> self(this);
    try {
        Shell::Environment env = co_await WorkspaceEnv::variables(workspace, repo);
        if (!self || self->m_runLaunches.value(workspaceId) != ticket)
            co_return;
        self->m_runLaunches.remove(workspaceId);
        env.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("0"));
        env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));

        // A group, so that a trailing comment or "&" in the command cannot swallow the
        // redirection of its error output into the log.
        const QString script = QStringLiteral("{\n") + command + QStringLiteral("\n} 2>&1");
        QStringList arguments{QStringLiteral("-l"), QStringLiteral("-c"), script};
        auto process = std::make_shared<StreamingProcess>(LoginEnvironment::loginShell(), std::move(arguments),
                                                          workspace.path, std::move(env));
        // Registered before the start, so that an exit delivered at once finds its entry.
        self->setRunProcess(workspaceId, process);
        // Weak: a replaced process's handle may be gone, and its address reused, by its exit.
        const std::weak_ptr<StreamingProcess> weak = process;
        StreamingProcess::LineHandler onLine = [self, workspaceId](const QString& text) {
            if (self)
                self->runLine(workspaceId, text);
        };
        StreamingProcess::ExitHandler onExit = [self, workspaceId, weak](int status, const QString&) {
            if (!self)
                return;
            const std::shared_ptr<StreamingProcess> current = self->runProcess(workspaceId);
            if (current && current == weak.lock())
                self->setRunProcess(workspaceId, nullptr);
            self->setRunLog(workspaceId, self->runLog(workspaceId) + QStringLiteral("\n[exited with code ")
                                             + QString::number(status) + QStringLiteral("]\n"));
        };
        // The task is made outside the co_await: GCC 12 mishandles capturing temporaries there.
        QCoro::Task<std::optional<QString>> starting = process->start(std::move(onLine), std::move(onExit));
        const std::optional<QString> failure = co_await std::move(starting);
        if (!self || !failure)
            co_return;
        if (self->runProcess(workspaceId) == process) {
            self->setRunProcess(workspaceId, nullptr);
            self->setRunLog(workspaceId, QStringLiteral("Couldn't start the run script: ") + *failure);
        }
    } catch (...) {
        // Nothing here throws by design; a detached task must not let anything escape.
    }
}

void AppStore::runLine(const QUuid& workspaceId, const QString& line)
{
    QString cleaned = line;
    cleaned.remove(controlSequence());

    QString log = runLog(workspaceId);
    log += cleaned;
    log += u'\n';
    // Counting characters is only needed once the UTF-16 length could pass the limit.
    if (log.size() > logLimit && Text::length(log) > logLimit)
        log = Text::suffix(log, logKept);
    setRunLog(workspaceId, std::move(log));

    if (!m_runURLs.contains(workspaceId)) {
        if (const std::optional<QUrl> url = findLocalAddress(cleaned))
            setRunURL(workspaceId, *url);
    }
}
