#include "TestRegistry.h"

#include "EventWait.h"
#include "platform/AppFolders.h"
#include "platform/RuntimeFolder.h"
#include "platform/UserDefaults.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/models/JsonCoding.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString appProgram = QString::fromUtf8(QUILLMERE_APP);

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real application, started as the desktop would start it.
class App {
public:
    explicit App(const QStringList& links = {}, const QProcessEnvironment& environment = {})
    {
        m_process.setProgram(appProgram);
        m_process.setArguments(links);
        // Standard error is read by the tests that need it.
        m_process.setProcessChannelMode(environment.isEmpty() ? QProcess::ForwardedChannels
                                                              : QProcess::ForwardedOutputChannel);
        if (!environment.isEmpty())
            m_process.setProcessEnvironment(environment);
        m_process.start();
        m_process.waitForStarted(-1);
    }

    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    ~App() { kill(); }

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Generous: on a loaded two-core machine a start alone can take seconds.
    bool finished(int ms = EventWait::defaultTimeoutMs)
    {
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms))
            return true;
        describeStall();
        return false;
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

private:
    // Where a process that should have ended is waiting, so that a rare stall on a
    // loaded machine says what it was.
    void describeStall() const
    {
        const QString proc = u"/proc/"_s + QString::number(m_process.processId());
        for (const QFileInfo& task : QDir(proc + u"/task"_s).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = task.absoluteFilePath();
            qWarning().noquote() << "still running, thread" << task.fileName()
                                 << QString::fromUtf8(readAll(path + u"/comm"_s)).trimmed()
                                 << "waits in" << QString::fromUtf8(readAll(path + u"/wchan"_s))
                                 << QString::fromUtf8(readAll(path + u"/stack"_s)).trimmed();
        }
    }

    QProcess m_process;
};

QString socketPath() { return RuntimeFolder::path().value_or(QString()) + u"/instance.socket"_s; }

// The sockets `pid` holds open, by inode.
QStringList socketsOf(qint64 pid)
{
    QStringList inodes;
    const QString fds = u"/proc/"_s + QString::number(pid) + u"/fd"_s;
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + u'/' + fd);
        const qsizetype start = target.indexOf(u"socket:["_s);
        if (start >= 0)
            inodes.append(target.mid(start + 8).chopped(1));
    }
    return inodes;
}

// The listening sockets `pid` holds in the runtime folder, by inode. They are bound under a
// passing name in that folder and then moved into place, so the folder is what tells.
QStringList instanceSockets(qint64 pid)
{
    const QString folder = RuntimeFolder::path().value_or(QString()) + u'/';
    QStringList listeningHere;
    for (const QByteArray& line : readAll(u"/proc/net/unix"_s).split('\n')) {
        // Num RefCount Protocol Flags Type St Inode Path; these flags mark a listener.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields.at(3) == "00010000" && QFile::decodeName(fields.at(7)).startsWith(folder))
            listeningHere.append(QString::fromLatin1(fields.at(6)));
    }
    QStringList held = socketsOf(pid);
    held.removeIf([&](const QString& inode) { return !listeningHere.contains(inode); });
    return held;
}

// The processes that hold the socket `inode` open.
QList<qint64> holders(const QString& inode)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && socketsOf(pid).contains(inode))
            pids.append(pid);
    }
    return pids;
}

// Whether an instance accepts connections (a file left by a killed one does not).
bool listening()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    return socket.waitForConnected(200);
}

// The application's remembered selection, read afresh from the file it writes.
QString lastSelection()
{
    QSettings settings(UserDefaults::standard().filePath(), QSettings::IniFormat);
    return settings.value(u"lastSelection"_s).toString();
}

bool selects(const QUuid& id, int ms = EventWait::defaultTimeoutMs)
{
    return QTest::qWaitFor([&] { return lastSelection() == JsonCoding::uuidText(id); }, ms);
}

QString repositoryRoot() { return QDir(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/../.."_s).canonicalPath(); }

} // namespace

class SingleInstanceAppTest : public QObject {
    Q_OBJECT

    Workspace vega;
    Workspace rigel;

    // An instance that listens, so that later starts find it. Ready once it has said where
    // it listens: the socket may still accept for a killed instance before it, whose
    // descriptors a child it was starting holds until that child runs its own program.
    static std::unique_ptr<App> startFirst(const QStringList& links = {})
    {
        const QString recorded = QDir(AppFolders::support()).filePath(u"running.lock"_s);
        QFile::remove(recorded);
        auto app = std::make_unique<App>(links);
        const QByteArray listens = QFile::encodeName(socketPath()) + '\n';
        if (!QTest::qWaitFor([&] { return readAll(recorded) == listens || !app->running(); },
                             EventWait::defaultTimeoutMs))
            qWarning("the application did not start listening");
        return app;
    }

private slots:
    void initTestCase()
    {
        Repo shop;
        shop.name = u"shop"_s;
        shop.path = u"/src/shop"_s;
        shop.defaultBranch = u"main"_s;
        for (auto [w, name] : {std::pair{&vega, u"vega"_s}, std::pair{&rigel, u"rigel"_s}}) {
            w->repoID = shop.id;
            w->name = name;
            w->branch = u"quillmere/"_s + name;
            w->baseBranch = u"main"_s;
            w->path = u"/ws/"_s + name;
        }
        const QJsonObject state{{u"repos"_s, JsonCoding::writeList(QList<Repo>{shop})},
                                {u"workspaces"_s, JsonCoding::writeList(QList<Workspace>{vega, rigel})}};
        QSaveFile file(QDir(AppFolders::support()).filePath(u"state.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(JsonCoding::encode(state));
        QVERIFY(file.commit());
    }

    void init() { UserDefaults::standard().remove(u"lastSelection"_s); }

    void coldStartOpensItsLink()
    {
        const auto app = startFirst({u"quillmere://open?workspace=rigel"_s});
        QVERIFY(app->running());
        QVERIFY(selects(rigel.id));
    }

    void secondStartForwardsItsLinkAndExitsZero()
    {
        const auto first = startFirst();
        QVERIFY(first->running());

        App second({u"quillmere://open?workspace=vega"_s});
        QVERIFY(second.finished());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(selects(vega.id));
        QVERIFY(first->running());
    }

    void secondStartWithoutLinksOnlyRaisesTheFirst()
    {
        const auto first = startFirst({u"quillmere://open?workspace=rigel"_s});
        QVERIFY(selects(rigel.id));
        App second;
        QVERIFY(second.finished());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(first->running());
        QCOMPARE(lastSelection(), JsonCoding::uuidText(rigel.id));
    }

    void killedInstanceDoesNotBlockTheNextStart()
    {
        const auto killed = startFirst();
        const QStringList sockets = instanceSockets(killed->pid());
        QCOMPARE(sockets.size(), 1);
        killed->kill();
        // Close-on-exec leaves a child the instance was starting its copy of the socket
        // until it runs its own program, a moment that may outlast the kill on a loaded
        // machine. Any other process holding it was handed it.
        const QString program = QFileInfo(appProgram).canonicalFilePath();
        QString handedTo;
        QVERIFY(QTest::qWaitFor([&] {
            const QList<qint64> left = holders(sockets.first());
            for (const qint64 pid : left) {
                const QString proc = u"/proc/"_s + QString::number(pid);
                const QString exe = QFile::symLinkTarget(proc + u"/exe"_s);
                // Exec names the new program a moment before it closes the descriptors.
                if (!exe.isEmpty() && !exe.startsWith(program) && socketsOf(pid).contains(sockets.first()))
                    handedTo += exe + u' ' + QString::fromUtf8(readAll(proc + u"/cmdline"_s).replace('\0', ' '));
            }
            return left.isEmpty() || !handedTo.isEmpty();
        }, EventWait::defaultTimeoutMs));
        QVERIFY2(handedTo.isEmpty(), qPrintable(u"the killed instance's socket is held by "_s + handedTo));
        QVERIFY(QFileInfo::exists(socketPath()));
        QVERIFY(!listening());

        const auto next = startFirst();
        QVERIFY(next->running());
        App second({u"quillmere://open?workspace=vega"_s});
        QVERIFY(second.finished());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(selects(vega.id));
        QVERIFY(next->running());
    }

    // Whatever runtime folders two starts see (a desktop session and one over ssh, say),
    // one data folder has one instance: the second hands its link over when it can reach
    // the first, else refuses, saying why; the first's records stay as they are.
    void oneDataFolderHasOneInstance_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("the first listens in another runtime folder") << true;
        QTest::newRow("the first has no runtime folder") << false;
    }

    void oneDataFolderHasOneInstance()
    {
        QFETCH(bool, reachable);
        const QString statePath = QDir(AppFolders::support()).filePath(u"state.json"_s);
        const QByteArray state = readAll(statePath);
        QTemporaryDir elsewhere;
        QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment firstEnvironment = QProcessEnvironment::systemEnvironment();
        firstEnvironment.insert(u"XDG_RUNTIME_DIR"_s, reachable ? elsewhere.path() : u"/dev/null"_s);

        // Ready once it has said where it listens, if anywhere.
        const QString recorded = QDir(AppFolders::support()).filePath(u"running.lock"_s);
        QFile::remove(recorded);
        App first({}, firstEnvironment);
        QVERIFY(QTest::qWaitFor([&] { return readAll(recorded).endsWith('\n') || !first.running(); },
                                EventWait::defaultTimeoutMs));
        QVERIFY(first.running());

        App second({u"quillmere://open?workspace=vega"_s}, QProcessEnvironment::systemEnvironment());
        if (reachable) {
            QVERIFY(second.finished());
            QCOMPARE(second.exitCode(), 0);
            QVERIFY(selects(vega.id));
        } else {
            QString errors;
            QVERIFY(QTest::qWaitFor([&] {
                errors += second.errors();
                return errors.contains(u"already running with the data folder"_s) || !second.running();
            }, EventWait::defaultTimeoutMs));
            QVERIFY2(errors.contains(u"already running with the data folder "_s + AppFolders::support()),
                     qPrintable(errors));
            // It waits in its dialog until the user reads it.
            second.kill();
        }
        QVERIFY(first.running());
        QCOMPARE(readAll(statePath), state);
    }

    // The run command's desktop entry makes the desktop's URL opener reach the running app.
    void desktopEntryDeliversLinksFromXdgOpen()
    {
        const QString xdgOpen = QStandardPaths::findExecutable(u"xdg-open"_s);
        if (xdgOpen.isEmpty() || QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
            QSKIP("xdg-utils is not installed");

        const QString script = repositoryRoot() + u"/scripts/desktop-entry"_s;
        const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + u"/applications/quillmere.desktop"_s;
        auto install = [&] {
            QProcess p;
            p.start(script, {appProgram});
            p.waitForFinished(EventWait::defaultTimeoutMs);
            return std::pair{p.exitCode(), p.readAll()};
        };
        const auto [code, output] = install();
        QCOMPARE(code, 0);
        QCOMPARE(output, QByteArray());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        file.close();
        QVERIFY(text.contains("\nExec="));
        QVERIFY(text.contains(QFile::encodeName(appProgram) + " %u\n")
                || text.contains(QFile::encodeName(appProgram) + "\" %u\n"));
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/quillmere;x-scheme-handler/"
                              + QByteArray(CloudConfig::bundleIdentifier) + ";\n"));

        // Running it again changes nothing and says nothing.
        const QDateTime written = QFileInfo(entry).lastModified();
        QTest::qWait(20);
        const auto [again, quiet] = install();
        QCOMPARE(again, 0);
        QCOMPARE(quiet, QByteArray());
        QCOMPARE(QFileInfo(entry).lastModified(), written);

        QProcess query;
        query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"x-scheme-handler/quillmere"_s});
        QVERIFY(query.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(query.readAll().trimmed(), QByteArray("quillmere.desktop"));

        const auto first = startFirst();
        QVERIFY(first->running());
        QProcess open;
        open.start(xdgOpen, {u"quillmere://open?workspace=vega"_s});
        QVERIFY(open.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(open.exitCode(), 0);
        QVERIFY(selects(vega.id));
    }
};

QM_TEST(SingleInstanceAppTest)
#include "single_instance.moc"
