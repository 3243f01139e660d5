// Resident memory per transcript item. Run in a session bus of its own, under xvfb-run;
// another build of the application may be named to compare against:
//   dbus-run-session -- xvfb-run -a build/bench/bench_transcriptmemory [rounds] [application]
// One repository with one worktree, selected; its chat's transcript holds either 50,000
// items of working days' turns (requests, Markdown answers, commands and reads with their
// output, edits with their replacements, to-do lists, new files) or none at all. Each round
// starts the application on the long transcript, on the empty one and bench_bare_window,
// waits until the first paint (and the transcript's rows) are on screen, then 5 s of idle,
// and reads the resident memory. The empty transcript is the baseline: the same program, the
// same home, the same chat on screen, so that the difference is what the items cost.
// Printed per round and as ranges: resident bytes per item above the baseline, beside the
// JSON's own bytes per item (goal: at most the JSON plus 1 KiB), and the resident memory
// against the bare window's. The long transcript runs twice: resting as loaded, and after
// the chat's first change (its last turn left unfinished by an earlier run, which the
// application closes with an item as it loads), once that change is written and 5 s idle.
#include "BenchHome.h"
#include "ResidentMemory.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/StoreFiles.h"
#include "platform/UserDefaults.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 50000;

QUuid prepare(const QString& root)
{
    Repo repo;
    repo.name = u"repo"_s;
    repo.path = root + u"/repos/repo"_s;
    repo.defaultBranch = u"main"_s;
    QDir().mkpath(repo.path);
    BenchHome::git(repo.path, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    BenchHome::write(repo.path + u"/README.md"_s, "read me\n");
    BenchHome::git(repo.path, {u"add"_s, u"-A"_s});
    BenchHome::git(repo.path, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@example.invalid"_s, u"commit"_s,
                               u"-qm"_s, u"first"_s});
    Workspace ws;
    ws.repoID = repo.id;
    ws.name = u"ws"_s;
    ws.branch = u"quillmere/ws"_s;
    ws.baseBranch = u"main"_s;
    ws.path = root + u"/ws/ws"_s;
    BenchHome::git(repo.path, {u"worktree"_s, u"add"_s, u"-q"_s, u"-b"_s, ws.branch, ws.path, u"main"_s});
    const QJsonObject state{{u"repos"_s, JsonCoding::writeList(QList<Repo>{repo})},
                            {u"workspaces"_s, JsonCoding::writeList(QList<Workspace>{ws})}};
    BenchHome::write(QDir(AppStore::supportDir()).filePath(u"state.json"_s), JsonCoding::encode(state));
    UserDefaults::standard().setValue(u"lastSelection"_s, JsonCoding::uuidText(ws.id));
    return ws.id;
}

// Starts `program`, waits for its first paint (and, with `transcript`, for its transcript's
// rows; with `written`, for that file to be written again) and 5 s more, and returns its
// resident memory in KiB; -1 when it never got there.
qint64 idleRss(const QString& program, const QString& mark, bool transcript, const QString& written = {})
{
    const QDateTime unwritten = written.isEmpty() ? QDateTime() : QFileInfo(written).lastModified();
    QFile::remove(mark);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLMERE_STARTUP_MARK"_s, mark);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    p.waitForStarted(-1);
    bool ready = false;
    QElapsedTimer waited;
    waited.start();
    while (!ready && waited.elapsed() < 120000) {
        QThread::msleep(20);
        QFile f(mark);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        ready = !lines.first().isEmpty()
            && (!transcript || std::any_of(lines.begin(), lines.end(), [](const QByteArray& l) {
                    return l.startsWith("transcript ");
                }))
            && (written.isEmpty() || QFileInfo(written).lastModified() != unwritten);
    }
    QThread::sleep(5);
    const qint64 rss = ready ? rssKiB(p.processId()) : -1;
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(-1);
    }
    return rss;
}

// "median (lowest-highest)"
QByteArray spread(QList<double> values, int decimals)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return "-";
    const auto n = [&](double v) { return QByteArray::number(v, 'f', decimals); };
    return n(values.at(values.size() / 2)) + " (" + n(values.first()) + "-" + n(values.last()) + ")";
}

} // namespace

int main(int argc, char* argv[])
{
    TestIsolation::enter();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_transcriptmemory needs a display: run it under xvfb-run.\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool numbered = false;
    const int rounds = args.isEmpty() ? 5 : args.first().toInt(&numbered);
    if (numbered)
        args.removeFirst();
    const QString quillmere = args.isEmpty() ? QString::fromUtf8(QUILLMERE_APP) : args.first();
    const QString bare = QCoreApplication::applicationDirPath() + u"/bench_bare_window"_s;

    QTemporaryDir root;
    const QUuid chat = prepare(root.path());
    const QString mark = root.filePath(u"mark"_s);
    const QString transcript = AppStore::transcriptPath(chat);
    const QString full = root.filePath(u"full.json"_s), empty = root.filePath(u"empty.json"_s);
    const QString unfinished = root.filePath(u"unfinished.json"_s);
    const double jsonPerItem = double(BenchHome::writeTranscript(chat, kItems)) / kItems;
    QFile::rename(transcript, full);
    {
        // The same items and a request whose turn never ended, which the application closes.
        QFile f(full);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        bytes.chop(1);
        bytes += ',' + JsonCoding::encode(ChatItem{.text = u"One more thing"_s}.toJson()) + ']';
        BenchHome::write(unfinished, bytes);
    }
    BenchHome::writeTranscript(chat, 0);
    QFile::rename(transcript, empty);
    const auto use = [&](const QString& file) {
        QFile::remove(transcript);
        QFile::copy(file, transcript);
    };

    std::printf("%d items of %.0f bytes of JSON each on average; application %s\n", kItems, jsonPerItem,
                qPrintable(quillmere));
    const QString turnMark = StoreFiles::turnMarkPath(chat);
    QList<double> perItem, above, ratio, changedPerItem, changedAbove, changedRatio;
    for (int i = 0; i < rounds; ++i) {
        use(full);
        const qint64 withItems = idleRss(quillmere, mark, true);
        use(unfinished);
        BenchHome::write(turnMark, {});
        const qint64 changed = idleRss(quillmere, mark, true, transcript);
        QFile::remove(turnMark);
        use(empty);
        const qint64 without = idleRss(quillmere, mark, false);
        const qint64 window = idleRss(bare, mark, false);
        if (withItems < 0 || changed < 0 || without < 0 || window < 0) {
            std::printf("round %d: a program never showed its window or transcript, or never wrote it (KiB: %lld with "
                        "the items, %lld changed, %lld with none, %lld bare)\n",
                        i + 1, withItems, changed, without, window);
            continue;
        }
        const double bytes = double(withItems - without) * 1024.0 / kItems;
        perItem << bytes;
        above << (bytes - jsonPerItem) / 1024.0;
        ratio << double(withItems) / double(window);
        const double changedBytes = double(changed - without) * 1024.0 / kItems;
        changedPerItem << changedBytes;
        changedAbove << (changedBytes - jsonPerItem) / 1024.0;
        changedRatio << double(changed) / double(window);
        std::printf("round %d: %lld KiB with the items, %lld KiB after their first change, %lld KiB with none, bare "
                    "window %lld KiB; %.0f / %.0f bytes per item, %.2f / %.2f KiB above its JSON; %.2f / %.2f times "
                    "the bare window\n",
                    i + 1, withItems, changed, without, window, bytes, changedBytes, above.last(), changedAbove.last(),
                    ratio.last(), changedRatio.last());
        std::fflush(stdout);
    }
    std::printf("resident bytes per item above the empty transcript, median (range): %s; JSON %.0f bytes per item\n",
                spread(perItem, 0).constData(), jsonPerItem);
    std::printf("KiB per item above its JSON, median (range): %s (goal: at most 1, that is <= JSON + 1 KB)\n",
                spread(above, 2).constData());
    std::printf("resident memory with the items against the bare window, median (range): %s\n",
                spread(ratio, 2).constData());
    std::printf("after the chat's first change: bytes per item above the empty transcript %s; KiB per item above "
                "its JSON %s (goal: at most 1); against the bare window %s\n",
                spread(changedPerItem, 0).constData(), spread(changedAbove, 2).constData(),
                spread(changedRatio, 2).constData());
    return 0;
}
