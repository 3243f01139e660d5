// A checkpoint of a generated repository of 20,000 files / 200 MB with a few edits
// (goal: at most 0.2 s, and at most 1.1 times the floor: the same git steps run by hand,
// one after another, from a copy of the index), beside the same steps started from an
// empty index read from HEAD, which hash every tracked file again.
#include "core/git/Git.h"
#include "core/shell/Shell.h"
#include "TestIsolation.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

bool sh(const QString& dir, const QString& script)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"/bin/sh"_s, {u"-ec"_s, script});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

void makeFiles(const QString& root, int count, int bytes)
{
    QRandomGenerator random(1108);
    QByteArray content(bytes, 'x');
    for (int i = 0; i < count; ++i) {
        const QString folder = root + u"/src/"_s + QString::number(i / 250);
        if (i % 250 == 0)
            QDir().mkpath(folder);
        for (qsizetype k = 0; k < content.size(); k += 64)
            content[k] = char('a' + random.bounded(26));
        QFile f(folder + u"/file"_s + QString::number(i) + u".txt"_s);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write the files");
    }
}

// Processor time spent by finished children (the git commands), in milliseconds.
double childrenMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// And by this process itself (starting the children, copying and reading the index).
double selfMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One git command started directly, as a person would type it.
bool git(const QString& dir, const QStringList& args, const QString& index = {}, QByteArray* out = nullptr)
{
    QProcess p;
    if (!index.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"GIT_INDEX_FILE"_s, index);
        p.setProcessEnvironment(env);
    }
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(u"/usr/bin/git"_s, QStringList{u"-C"_s, dir} + args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    return true;
}

// The floor: the index copied with its time, then add, write-tree, commit-tree and
// update-ref, nothing else.
bool floorSteps(const QString& repo, const QString& scratch)
{
    const QString index = scratch + u"/floor-index"_s;
    QFile::remove(index);
    const QString own = repo + u"/.git/index"_s;
    if (!QFile::copy(own, index))
        return false;
    QFile copy(index);
    if (!copy.open(QIODevice::ReadWrite)
        || !copy.setFileTime(QFileInfo(own).lastModified(), QFileDevice::FileModificationTime))
        return false;
    copy.close();
    QByteArray tree, commit;
    const bool ok = git(repo, {u"add"_s, u"-A"_s}, index) && git(repo, {u"write-tree"_s}, index, &tree)
        && git(repo, {u"-c"_s, u"user.name=b"_s, u"-c"_s, u"user.email=b@b"_s, u"commit-tree"_s,
                      QString::fromLatin1(tree), u"-p"_s, u"HEAD"_s, u"-m"_s, u"x"_s},
               {}, &commit)
        && git(repo, {u"update-ref"_s, u"refs/floor/"_s + QString::fromLatin1(commit), QString::fromLatin1(commit)});
    QFile::remove(index);
    return ok;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString repo = tmp.filePath(u"repo"_s);
    QDir().mkpath(repo);

    constexpr int files = 20000, bytes = 10000;
    QElapsedTimer timer;
    timer.start();
    makeFiles(repo, files, bytes);
    if (!sh(repo, u"git init -q && git -c user.name=b -c user.email=b@b add -A"
                  " && git -c user.name=b -c user.email=b@b commit -qm initial"_s))
        return 1;
    std::printf("repository: %d files of %d bytes, made in %.1f s\n", files, bytes, timer.elapsed() / 1000.0);

    // The edits of a typical turn, plus a new file.
    if (!sh(repo, u"echo edit >> src/3/file800.txt && echo edit >> src/40/file10000.txt && echo new > src/new.txt"_s))
        return 1;
    // Git trusts an index entry's stat data only when the file is older than the index:
    // files written in the index's own second are re-hashed by every command until some
    // command rewrites the index later. A worktree in use has had that done (every status
    // does it); the bench waits out the second and lets a status do it too.
    QThread::msleep(1100);
    if (!sh(repo, u"git status --porcelain >/dev/null"_s))
        return 1;
    // Warm the login environment and the file cache once.
    QCoro::waitFor(Shell::loginEnvironment());
    QCoro::waitFor(Git::checkpoint(repo));

    // The git commands' processor time too: on a loaded machine the wall clock mostly
    // counts waits for a processor. Checkpoint and floor take turns, so that a change of
    // load weighs on both alike.
    QList<double> ours, floor, fresh, oursCpu, floorCpu, freshCpu, oursSelf, floorSelf;
    for (int round = 0; round < 5; ++round) {
        timer.restart();
        double cpuBefore = childrenMs();
        double selfBefore = selfMs();
        const std::optional<QString> id = QCoro::waitFor(Git::checkpoint(repo));
        ours.append(timer.nsecsElapsed() / 1e6);
        oursCpu.append(childrenMs() - cpuBefore);
        oursSelf.append(selfMs() - selfBefore);
        if (!id)
            qFatal("the checkpoint failed");

        timer.restart();
        cpuBefore = childrenMs();
        selfBefore = selfMs();
        if (!floorSteps(repo, tmp.path()))
            qFatal("the floor's steps failed");
        floor.append(timer.nsecsElapsed() / 1e6);
        floorCpu.append(childrenMs() - cpuBefore);
        floorSelf.append(selfMs() - selfBefore);
    }
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        const double cpuBefore = childrenMs();
        if (!sh(repo, u"export GIT_INDEX_FILE=\"$(mktemp -u)\"; git read-tree HEAD; git add -A;"
                      " t=$(git write-tree); git -c user.name=b -c user.email=b@b commit-tree \"$t\" -p HEAD -m x"
                      " >/dev/null; rm -f \"$GIT_INDEX_FILE\""_s))
            return 1;
        fresh.append(timer.nsecsElapsed() / 1e6);
        freshCpu.append(childrenMs() - cpuBefore);
    }
    std::printf("checkpoint from the worktree's index (goal <= 200 ms): median %.0f ms of 5, git's processor time %.0f ms"
                " (+ %.0f ms its own)\n",
                median(ours), median(oursCpu), median(oursSelf));
    std::printf("the floor, the same git steps by hand:                 median %.0f ms of 5, git's processor time %.0f ms"
                " (+ %.0f ms its own)\n",
                median(floor), median(floorCpu), median(floorSelf));
    std::printf("checkpoint / floor (goal <= 1.10): %.2f wall, %.2f processor\n", median(ours) / median(floor),
                median(oursCpu) / median(floorCpu));
    std::printf("the same steps from an index read from HEAD:          median %.0f ms of 3, git's processor time %.0f ms\n",
                median(fresh), median(freshCpu));
    return 0;
}
