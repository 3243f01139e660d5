// Start-up against an empty window. Run under xvfb-run (it needs a display and sets up
// its own folders):
//   xvfb-run -a build/bench/bench_startup
// It makes 10 real repositories with 50 worktrees in the saved state, one of them
// selected with a 200-item transcript, then starts the application and bench_bare_window
// 10 times each, alternately. Each writes a line to QUILLMERE_STARTUP_MARK after its
// first paint. Printed: the median time from launch to that line for both and their ratio
// (goal: at most 1.5), the resident memory 5 s later, and the web-engine helper processes
// at idle (goal: none).
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"
#include "shared/models/ChatItem.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void git(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.commit();
}

void prepare(const QString& root)
{
    QList<Repo> repos;
    QList<Workspace> workspaces;
    for (int r = 0; r < 10; ++r) {
        Repo repo;
        repo.name = u"repo%1"_s.arg(r);
        repo.path = root + u"/repos/"_s + repo.name;
        repo.defaultBranch = u"main"_s;
        QDir().mkpath(repo.path);
        git(repo.path, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
        for (int f = 0; f < 50; ++f)
            write(repo.path + u"/src/file%1.txt"_s.arg(f), QByteArray("line\n").repeated(40));
        git(repo.path, {u"add"_s, u"-A"_s});
        git(repo.path, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@example.invalid"_s, u"commit"_s,
                        u"-qm"_s, u"first"_s});
        repos << repo;
        for (int w = 0; w < 5; ++w) {
            Workspace ws;
            ws.repoID = repo.id;
            ws.name = u"ws-%1-%2"_s.arg(r).arg(w);
            ws.branch = u"quillmere/"_s + ws.name;
            ws.baseBranch = u"main"_s;
            ws.path = root + u"/ws/"_s + ws.name;
            ws.createdAt = 1000.0 * (r * 5 + w);
            git(repo.path, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, ws.branch, ws.path, u"main"_s});
            workspaces << ws;
        }
    }
    const QJsonObject state{{u"repos"_s, JsonCoding::writeList(repos)},
                            {u"workspaces"_s, JsonCoding::writeList(workspaces)}};
    write(QDir(AppStore::supportDir()).filePath(u"state.json"_s), JsonCoding::encode(state));

    const Workspace& selected = workspaces.first();
    QList<ChatItem> items;
    for (int i = 0; i < 200; ++i) {
        ChatItem item;
        item.kind = i % 2 ? ChatItem::Kind::assistant : ChatItem::Kind::user;
        item.text = i % 2 ? u"Here is what I found in **src/file%1.txt**:\n\n- one\n- two\n\n```\ncode\n```"_s.arg(i)
                          : u"Please look at file %1"_s.arg(i);
        items << item;
    }
    write(AppStore::transcriptPath(selected.id), JsonCoding::encode(JsonCoding::writeList(items)));
    UserDefaults::standard().setValue(u"lastSelection"_s, JsonCoding::uuidText(selected.id));
}

qint64 rssKiB(qint64 pid)
{
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Processes descended from `pid` whose name says they belong to the web engine.
int webHelpers(qint64 pid)
{
    QHash<qint64, qint64> parent;
    QHash<qint64, QByteArray> name;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 p = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        name[p] = text.mid(open + 1, close - open - 1);
        parent[p] = text.mid(close + 2).split(' ').value(1).toLongLong();
    }
    int count = 0;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parent.value(up, 0)) {
            if (up == pid) {
                if (name.value(it.key()).contains("WebEngine"))
                    ++count;
                break;
            }
        }
    }
    return count;
}

struct Run {
    qint64 ms = -1;
    qint64 rss = -1;
    int helpers = 0;
};

Run launch(const QString& program, const QString& markFile)
{
    QFile::remove(markFile);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLMERE_STARTUP_MARK"_s, markFile);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    p.start();
    p.waitForStarted(-1);
    Run run;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QFile f(markFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty()) {
                run.ms = line.toLongLong() - started;
                break;
            }
        }
        QThread::msleep(5);
    }
    QThread::sleep(5);
    run.rss = rssKiB(p.processId());
    run.helpers = webHelpers(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(-1);
    }
    return run;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    TestIsolation::enter();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_startup needs a display: run it under xvfb-run.\n", stderr);
        return 1;
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const QString quillmere = QStringLiteral(QUILLMERE_APP);
    const QString bare = bin + u"/bench_bare_window"_s;
    QTemporaryDir root;
    prepare(root.path());
    const QString mark = root.filePath(u"mark"_s);

    QList<qint64> appMs, bareMs, appRss, bareRss;
    int helpers = 0;
    for (int i = 0; i < 10; ++i) {
        const Run a = launch(quillmere, mark);
        const Run b = launch(bare, mark);
        appMs << a.ms;
        bareMs << b.ms;
        appRss << a.rss;
        bareRss << b.rss;
        helpers = qMax(helpers, a.helpers);
        std::printf("run %2d: app %5lld ms, %7lld KiB; bare window %5lld ms, %7lld KiB\n", i + 1, a.ms, a.rss, b.ms,
                    b.rss);
        std::fflush(stdout);
    }
    const qint64 a = median(appMs), b = median(bareMs);
    std::printf("median to first paint: app %lld ms, bare window %lld ms, ratio %.2f (goal: at most 1.5)\n", a, b,
                b > 0 ? double(a) / double(b) : 0.0);
    std::printf("median idle RSS 5 s later: app %lld KiB, bare window %lld KiB\n", median(appRss), median(bareRss));
    std::printf("web-engine helpers at idle: %d (goal: none)\n", helpers);
    return 0;
}
