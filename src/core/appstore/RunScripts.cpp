#include "core/appstore/RunScripts.h"

#include "core/agents/WorkspaceEnv.h"
#include "core/appstore/AppStore.h"
#include "core/appstore/StoreLog.h"
#include "core/failure/Failure.h"
#include "core/shell/ChildGroups.h"
#include "core/shell/ChildProcess.h"
#include "core/shell/LoginEnvironment.h"
#include "core/shell/OrderedLines.h"
#include "core/shell/StreamingProcess.h"
#include "shared/text/Text.h"

#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression& localAddress()
{
    static const QRegularExpression re(
        u"https?://(localhost|127\\.0\\.0\\.1|0\\.0\\.0\\.0|\\[::1?\\])(:\\d+)?[^\\s'\"]*"_s);
    return re;
}

// The first local server address of a line, with the all-zero host made reachable.
std::optional<QUrl> findLocalAddress(const QString& line)
{
    const QRegularExpressionMatch match = localAddress().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    QString text = match.captured(0);
    text.replace(u"0.0.0.0"_s, u"localhost"_s);
    const QString trimmed = u".,)"_s;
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

// A line as the log takes it, made on another thread.
struct CleanedLine {
    QString text; // with its line feed
    // Set when the text alone is more than a log keeps: the end the log keeps of it.
    QString keptEnd;
    std::optional<QUrl> address;
};

QList<CleanedLine> cleanLines(const QList<StreamingProcess::Pieces>& lines)
{
    QList<CleanedLine> cleaned;
    cleaned.reserve(lines.size());
    for (const StreamingProcess::Pieces& line : lines) {
        CleanedLine c;
        c.text = Text::removeControlSequences(ChildProcess::decode(line)) + u'\n';
        c.address = findLocalAddress(c.text);
        if (Text::exceeds(c.text, AppStore::runLogLimit))
            c.keptEnd = Text::suffix(c.text, AppStore::runLogKept);
        cleaned.append(std::move(c));
    }
    return cleaned;
}

} // namespace

RunScripts::RunScripts(AppStore& store)
    : m_store(store)
{
}

void RunScripts::start(const QUuid& workspaceId, std::optional<QString> command)
{
    const std::optional<Workspace> w = m_store.workspace(workspaceId);
    if (!w)
        return;
    const std::optional<Repo> repo = m_store.repo(w->repoID);
    if (!repo)
        return;

    const std::shared_ptr<StreamingProcess> running = m_store.runProcess(workspaceId);
    if (running || m_launches.contains(workspaceId)) {
        if (!command)
            return;
        m_launches.remove(workspaceId);
        if (running) {
            running->stop();
            stopMarked(workspaceId);
            m_store.setRunProcess(workspaceId, nullptr);
        }
    }

    const QString line = Text::trimWhitespace(command ? *command : repo->runScript);
    if (line.isEmpty())
        return;

    m_store.setRunLog(workspaceId, u"$ "_s + line + u'\n');
    m_store.setRunURL(workspaceId, std::nullopt);
    const quint64 ticket = ++m_tickets;
    m_launches.insert(workspaceId, ticket);
    // A detached task: it catches everything itself.
    launch(workspaceId, line, *w, *repo, ticket);
}

void RunScripts::stop(const QUuid& workspaceId)
{
    // Interrupts now and terminates three seconds later if it still runs.
    if (const std::shared_ptr<StreamingProcess> process = m_store.runProcess(workspaceId)) {
        process->stop();
        stopMarked(workspaceId);
    }
}

void RunScripts::stopAll()
{
    for (const auto& process : m_store.runProcesses()) {
        if (process)
            process->stop();
    }
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        ChildGroups::stopMarked(it->mark, it->group);
}

void RunScripts::stopMarked(const QUuid& workspaceId)
{
    const auto it = m_marks.constFind(workspaceId);
    if (it != m_marks.cend())
        ChildGroups::stopMarked(it->mark, it->group);
}

QCoro::Task<void> RunScripts::launch(QUuid workspaceId, QString command, Workspace workspace, Repo repo,
                                     quint64 ticket)
{
    QPointer<AppStore> self(&m_store);
    try {
        Environment env = co_await WorkspaceEnv::variables(workspace, repo);
        if (!self || m_launches.value(workspaceId) != ticket)
            co_return;
        m_launches.remove(workspaceId);
        env.insert(u"FORCE_COLOR"_s, u"0"_s);
        env.insert(u"NO_COLOR"_s, u"1"_s);
        const QByteArray mark = ChildGroups::newMark();
        env.insert(QString::fromLatin1(ChildGroups::markName), QString::fromLatin1(mark));

        // A group, so that a trailing comment or "&" in the command cannot swallow the
        // redirection of its error output into the log.
        const QString script = u"{\n"_s + command + u"\n} 2>&1"_s;
        QStringList arguments{u"-l"_s, u"-c"_s, script};
        auto process = std::make_shared<StreamingProcess>(LoginEnvironment::loginShell(), std::move(arguments),
                                                          workspace.path, std::move(env));
        // Registered before the start, so that an exit delivered at once finds its entry.
        m_store.setRunProcess(workspaceId, process);
        // Weak: a replaced process's handle may be gone, and its address reused, by its exit.
        const std::weak_ptr<StreamingProcess> weak = process;
        // A line of a read's size or more (a bundle or a dump on one line, arriving in pieces
        // of up to 1 MiB) is decoded, cleaned and searched on another thread. The store owns
        // this object: while `self` lives, so does `this`.
        auto output = std::make_shared<OrderedLines<QList<CleanedLine>>>(
            cleanLines, [self, this, workspaceId](const QList<CleanedLine>& cleaned) {
                if (!self)
                    return false;
                for (const CleanedLine& c : cleaned) {
                    if (c.keptEnd.isNull())
                        m_store.appendRunLog(workspaceId, c.text);
                    else
                        m_store.appendLongRunLog(workspaceId, c.text, c.keptEnd);
                    if (c.address && !m_store.runURLs().contains(workspaceId))
                        m_store.setRunURL(workspaceId, *c.address);
                }
                return true;
            });
        StreamingProcess::PiecesHandler onLine = [self, this, workspaceId, output](StreamingProcess::Pieces text) {
            if (self && !output->take(text))
                line(workspaceId, ChildProcess::decode(text));
        };
        StreamingProcess::ExitHandler onExit = [self, this, workspaceId, weak, output](const ProcessEnd& end,
                                                                                       const QString&) {
            if (self)
                output->exit([self, this, workspaceId, weak, end] {
                    if (self)
                        exited(workspaceId, weak, end);
                });
        };
        // The task is made outside the co_await: GCC 12 mishandles capturing temporaries there.
        QCoro::Task<std::optional<QString>> starting = process->startUndecoded(std::move(onLine), std::move(onExit));
        const std::optional<QString> failure = co_await std::move(starting);
        if (!self)
            co_return;
        if (!failure) {
            m_marks.insert(workspaceId, {mark, pid_t(process->processId())});
            co_return;
        }
        if (m_store.runProcess(workspaceId) == process) {
            m_store.setRunProcess(workspaceId, nullptr);
            m_store.setRunLog(workspaceId, u"Couldn't start the run script: "_s + *failure);
        }
    } catch (...) {
        Failure::log(std::current_exception(), lcStore(),
                     u"the run script of "_s + workspaceId.toString(QUuid::WithoutBraces) + u" could not be launched"_s);
    }
}

void RunScripts::exited(const QUuid& workspaceId, const std::weak_ptr<StreamingProcess>& process,
                        const ProcessEnd& end)
{
    const std::shared_ptr<StreamingProcess> current = m_store.runProcess(workspaceId);
    if (current && current == process.lock())
        m_store.setRunProcess(workspaceId, nullptr);
    // The exit line is never cut away: it is what says the run is over.
    m_store.appendRunLog(workspaceId, u"\n[exited with code "_s + QString::number(end.status()) + u"]\n"_s, false);
}

void RunScripts::line(const QUuid& workspaceId, const QString& text)
{
    // Terminal control sequences (colours, cursor moves) have no place in a plain-text log.
    const QString cleaned = Text::removeControlSequences(text);

    m_store.appendRunLog(workspaceId, QString(cleaned + u'\n'));

    if (!m_store.runURLs().contains(workspaceId)) {
        if (const std::optional<QUrl> url = findLocalAddress(cleaned))
            m_store.setRunURL(workspaceId, *url);
    }
}
