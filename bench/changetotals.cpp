// The line totals' cost at start: N workspaces (500 unless given), each a worktree of 40
// files with 3 edited and 1 new, none archived. Three starts of a store: with no totals
// kept (as every start was before totals were kept), with every workspace unchanged since
// its totals were kept, and with one workspace edited outside the app. For each: the
// processor time of the git children (getrusage of the children, over the first minute at
// most) and of the app, and the wall time until every total is shown.
//   build/bench/bench_changetotals [workspaces] [seconds of the window]
#include "core/appstore/AppStore.h"
#include "core/appstore/ChangeTotals.h"
#include "core/git/Git.h"
#include "shared/models/JsonCoding.h"
#include "TestIsolation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

struct Cpu {
    double children = 0;
    double self = 0;
    static Cpu now()
    {
        rusage c{};
        rusage s{};
        getrusage(RUSAGE_CHILDREN, &c);
        getrusage(RUSAGE_SELF, &s);
        return {seconds(c.ru_utime) + seconds(c.ru_stime), seconds(s.ru_utime) + seconds(s.ru_stime)};
    }
};

void run(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    p.waitForFinished(-1);
}

void write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
}

// A copy's index holds the model's inodes: git's first look would rewrite it, as after any
// checkout, so it is refreshed here as any worktree in use already is.
void copyTree(const QString& from, const QString& to)
{
    QProcess p;
    p.start(u"cp"_s, {u"-a"_s, from, to});
    p.waitForFinished(-1);
    run(to, {u"update-index"_s, u"-q"_s, u"--refresh"_s});
}

struct Figures {
    Cpu cpu;
    double wall = 0;
    int shown = 0;
    int reads = 0;
};

Figures start(const QList<Workspace>& workspaces, double window)
{
    const Cpu before = Cpu::now();
    QElapsedTimer clock;
    clock.start();
    AppStore store;
    auto reads = std::make_shared<int>(0);
    store.changeTotals().setReader([reads](QString dir, QString base) {
        ++*reads;
        return Git::changes(std::move(dir), std::move(base));
    });
    store.changeTotals().refreshAll();
    const auto shown = [&] {
        int n = 0;
        for (const Workspace& w : workspaces)
            n += store.diffStat(w.id).has_value();
        return n;
    };
    while (clock.elapsed() < qint64(window * 1000)
           && !(shown() == workspaces.size() && store.changeTotals().isIdle()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Figures f;
    f.wall = double(clock.elapsed()) / 1000.0;
    f.shown = shown();
    f.reads = *reads;
    // Children still running are counted once they end: wait for the reads under way.
    while (store.changeTotals().running() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const Cpu after = Cpu::now();
    f.cpu = {after.children - before.children, after.self - before.self};
    return f;
}

void print(const char* title, const Figures& f, int count, const char* goal)
{
    std::printf("  %-36s %9.2f %9.2f %9.2f %6d/%d %6d   %s\n", title, f.cpu.children, f.cpu.self, f.wall, f.shown,
                count, f.reads, goal);
}

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    const double window = argc > 2 ? QByteArray(argv[2]).toDouble() : 60.0;

    const QString root = QDir::homePath() + u"/bench-worktrees"_s;
    QDir().mkpath(root);
    const QString model = root + u"/model"_s;
    QDir().mkpath(model + u"/src"_s);
    run(model, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    run(model, {u"config"_s, u"user.email"_s, u"b@example.invalid"_s});
    run(model, {u"config"_s, u"user.name"_s, u"B"_s});
    for (int i = 0; i < 40; ++i) {
        QByteArray text;
        for (int line = 0; line < 200; ++line)
            text += "line " + QByteArray::number(line) + " of file " + QByteArray::number(i) + '\n';
        write(model + u"/src/f%1.txt"_s.arg(i), text);
    }
    run(model, {u"add"_s, u"-A"_s});
    run(model, {u"commit"_s, u"-qm"_s, u"first"_s});
    for (int i = 0; i < 3; ++i)
        write(model + u"/src/f%1.txt"_s.arg(i), "edited\n");
    write(model + u"/src/new.txt"_s, "one\ntwo\n");

    Repo repo;
    repo.name = u"bench"_s;
    repo.path = model;
    repo.defaultBranch = u"main"_s;
    QList<Workspace> workspaces;
    for (int i = 0; i < count; ++i) {
        Workspace w;
        w.id = QUuid::createUuid();
        w.repoID = repo.id;
        w.name = u"w%1"_s.arg(i);
        w.branch = u"main"_s;
        w.baseBranch = u"main"_s;
        w.path = root + u"/w%1"_s.arg(i);
        copyTree(model, w.path);
        workspaces << w;
    }
    write(QDir(AppStore::supportDir()).filePath(u"state.json"_s),
          JsonCoding::encode(QJsonObject{{u"repos"_s, JsonCoding::writeList(QList<Repo>{repo})},
                                         {u"workspaces"_s, JsonCoding::writeList(workspaces)}}));
    // Worktrees changed within the last second are read at every start, whatever is kept.
    QThread::msleep(2100);

    std::printf("line totals at start, %d workspaces, first %.0f s at most\n", count, window);
    std::printf("  %-36s %9s %9s %9s %9s %6s\n", "", "git cpu s", "app cpu s", "wall s", "shown", "reads");
    QFile::remove(ChangeTotals::cacheFile());
    print("nothing kept (every start before)", start(workspaces, window), count, "");
    print("all unchanged since kept", start(workspaces, window), count, "(goal: git cpu <= 2 s)");
    write(workspaces.last().path + u"/src/f5.txt"_s, "edited outside\n");
    const Figures changed = start(workspaces, window);
    print("the last one edited outside the app", changed, count, "(goal: all shown, right, in 60 s)");
    QDir(root).removeRecursively();
    return 0;
}
