/*
 * Tests that one folder has one running instance and that later starts hand their links to it.
 * Some tests run real processes through Helper and follow the lines they print, such as "primary",
 * "forwarded" or "opened" with a JSON list. Others start a SingleInstance in this process and
 * write bytes to its socket. A message is eight bytes of magic, a four-byte big-endian length and
 * a JSON array of strings. Where the roles are fixed, the first helper's line is read before the
 * second starts, or either could become primary.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A helper process started with a folder and links; reads its lines as they come.
class Helper {
public:
    // The folder goes first and the links follow. The other constructor takes the arguments as
    // they are, for runs that start with an option such as "--data=".
    Helper(const QString& folder, const QStringList& links)
        : Helper(QStringList{folder} + links)
    {
    }
    explicit Helper(const QStringList& arguments)
    {
        m_process.setProgram(QString::fromUtf8(QUILLMERE_INSTANCE_HELPER));
        m_process.setArguments(arguments);
        // The helper's error output goes to the test's own, so it stays visible and never mixes
        // with the lines read from standard output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted(-1);
    }
    // A failed check returns early from a test, so the destructor ends a helper that still runs
    // and waits until it is gone.
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

    // Waits for the next line of output; empty when none comes in time.
    QString line(int ms = EventWait::defaultTimeoutMs)
    {
        // The wait also ends when the helper exits, so a missing line does not cost the full
        // timeout. Output left by an ended helper is still read; if there is none, the result is
        // empty.
        if (!QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, ms))
            return QString();
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    bool finished(int ms = EventWait::defaultTimeoutMs)
    {
        // The state is checked first because waitForFinished() returns false for a process that
        // has already ended.
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // This sends SIGKILL, which a process cannot handle, so the helper gets no chance to clean up.
    // terminate() sends SIGTERM, which a process can act on. Both wait for the end, so the next
    // start does not meet a helper that is still going down.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
    void terminate()
    {
        m_process.terminate();
        m_process.waitForFinished(-1);
    }

private:
    QProcess m_process;
};

// Builds the line a helper prints when links reach it: links a and b give opened ["a","b"], and no
// links give opened [].
QString opened(const QStringList& links)
{
    return u"opened "_s + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(links)).toJson(QJsonDocument::Compact));
}

// The magic fills bytes 0 to 7 and the length bytes 8 to 11, so header(3) ends in 00 00 00 03. The
// length counts the body alone, and it may be set to a value that does not match what follows.
QByteArray header(quint32 length)
{
    QByteArray bytes("QMLINKS1");
    bytes.resize(12);
    qToBigEndian<quint32>(length, bytes.data() + 8);
    return bytes;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString folder() const { return dir->path(); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void secondProcessForwardsItsLinksAndExitsZero()
    {
        Helper first(folder(), {u"quillmere://open?workspace=cold"_s});
        QCOMPARE(first.line(), u"primary"_s);

        // The percent escape, the accented letter and the quotes must all come through the JSON
        // encoding unchanged; "%20" must not turn into a space on the way.
        const QStringList links{u"quillmere://open?workspace=vega"_s,
                                u"quillmere://new?repo=shop&prompt=Fix%20it é \"quoted\""_s};
        Helper second(folder(), links);
        QCOMPARE(second.line(), u"forwarded"_s);
        QVERIFY(second.finished());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // This is the first line after "primary", so the link the first helper was started with is
        // not reported as an opened one.
        QCOMPARE(first.line(), opened(links));
    }

    void secondProcessWithoutLinksRaisesTheFirst()
    {
        Helper first(folder(), {});
        QCOMPARE(first.line(), u"primary"_s);
        Helper second(folder(), {});
        QVERIFY(second.finished());
        QCOMPARE(second.exitCode(), 0);
        // A start without links still sends a message, an empty array, and the first instance
        // reports it.
        QCOMPARE(first.line(), opened({}));
    }

    void killedInstanceLeavesNothingInTheWay()
    {
        {
            Helper first(folder(), {});
            QCOMPARE(first.line(), u"primary"_s);
            first.kill();
        }
        // The socket of the killed process is still there.
        QVERIFY(QFileInfo::exists(folder() + u"/instance.socket"_s));

        Helper next(folder(), {});
        QCOMPARE(next.line(), u"primary"_s);
        // A third start shows that the new primary really listens on the socket, beyond having
        // printed its role.
        Helper later(folder(), {u"quillmere://open?workspace=rigel"_s});
        QVERIFY(later.finished());
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(next.line(), opened({u"quillmere://open?workspace=rigel"_s}));
    }

    void endedInstanceRemovesItsSocket()
    {
        Helper first(folder(), {});
        QCOMPARE(first.line(), u"primary"_s);
        first.terminate();
        Helper next(folder(), {});
        QCOMPARE(next.line(), u"primary"_s);
    }

    void simultaneousStartsMakeOneInstance()
    {
        // A Helper holds a QProcess, which can be neither copied nor moved, so the vector keeps
        // pointers. The constructor waits for the process to start but not for its output, which
        // lets all five compete.
        std::vector<std::unique_ptr<Helper>> helpers;
        for (int i = 0; i < 5; ++i)
            helpers.push_back(std::make_unique<Helper>(folder(), QStringList{u"quillmere://open?workspace=w"_s + QString::number(i)}));
        int primary = -1;
        for (int i = 0; i < 5; ++i) {
            const QString how = helpers[i]->line();
            if (how == u"primary") {
                // The value is still -1 until one helper has claimed the role, so a second
                // "primary" fails here.
                QCOMPARE(primary, -1);
                primary = i;
            } else {
                QCOMPARE(how, u"forwarded"_s);
                QVERIFY(helpers[i]->finished());
                QCOMPARE(helpers[i]->exitCode(), 0);
            }
        }
        QVERIFY(primary >= 0);
        QStringList received;
        for (int i = 0; i < 4; ++i)
            received.append(helpers[primary]->line());
        // The four messages arrive in no fixed order. The expected list is built by index, which
        // is also its sorted order while the numbers have one digit: if helper 2 is primary, it
        // holds w0, w1, w3 and w4.
        received.sort();
        QStringList expected;
        for (int i = 0; i < 5; ++i) {
            if (i != primary)
                expected.append(opened({u"quillmere://open?workspace=w"_s + QString::number(i)}));
        }
        QCOMPARE(received, expected);
    }

    // Whatever runtime folders two starts see, one data folder has one instance: the
    // second hands its links over when it can reach the first, and otherwise must not run.
    void oneDataFolderHasOneInstance_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("the first listens in another runtime folder") << true;
        QTest::newRow("the first has no runtime folder") << false;
    }

    void oneDataFolderHasOneInstance()
    {
        QFETCH(bool, reachable);
        QTemporaryDir data;
        QTemporaryDir elsewhere;
        for (const QTemporaryDir* d : {&data, &elsewhere})
            QVERIFY(QFile::setPermissions(d->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString dataOption = u"--data="_s + data.path();

        // An empty runtime folder leaves the first helper running without a place to be reached,
        // which it reports as "alone".
        Helper first({dataOption, reachable ? elsewhere.path() : QString()});
        QCOMPARE(first.line(), reachable ? u"primary"_s : u"alone"_s);
        const QStringList links{u"quillmere://open?workspace=vega"_s};
        // The second helper gets a runtime folder that differs from the first's in both rows, so
        // the shared data folder is the one thing that can lead it to the first.
        Helper second(QStringList{dataOption, folder()} + links);
        QCOMPARE(second.line(), reachable ? u"forwarded"_s : u"refused"_s);
        QVERIFY(second.finished());
        // The exit code 3 lets a caller tell a refused start from one whose links were handed
        // over.
        QCOMPARE(second.exitCode(), reachable ? 0 : 3);
        if (reachable)
            QCOMPARE(first.line(), opened(links));
    }

    void socketAndLockAreTheUsersOnly()
    {
        SingleInstance instance(folder(), nullptr);
        QCOMPARE(instance.start({}), SingleInstance::Start::primary);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(instance.socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // The mask 077 covers the group and other bits. A mode of 0600 gives 0 and passes, while
        // 0644 would give 044.
        QCOMPARE(info.st_mode & 077, 0u);
        QCOMPARE(::stat(QFile::encodeName(instance.lockPath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0u);
    }

    // What a peer sends is taken only as a whole, well-formed message of bounded size.
    void malformedMessagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The size is given because the literal contains zero bytes, at which a plain conversion
        // would stop. The 14 bytes are 8 of magic, 4 of length and 2 of body, and only the magic
        // is wrong.
        QTest::newRow("wrong magic") << QByteArray("XMLINKS1\0\0\0\2[]", 14);
        // No body follows, so the refusal has to come from the announced length alone.
        QTest::newRow("longer than the cap") << header(quint32(SingleInstance::maxMessageBytes + 1));
        QTest::newRow("not JSON") << header(3) + "abc";
        QTest::newRow("not an array") << header(2) + "{}";
        QTest::newRow("not strings") << header(3) + "[1]";
        QTest::newRow("bytes after the message") << header(2) + "[]x";
    }

    void malformedMessagesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        SingleInstance instance(folder(), nullptr);
        QCOMPARE(instance.start({}), SingleInstance::Start::primary);
        QSignalSpy spy(&instance, &SingleInstance::opened);

        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(EventWait::defaultTimeoutMs));
        socket.write(bytes);
        socket.flush();
        // A refusal shows as the instance closing the connection. Both ends live in this thread,
        // so the wait must run the event loop for the instance to read at all.
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                                EventWait::defaultTimeoutMs));
        // A message that is taken is answered with the byte 1, so the absence of an answer is part
        // of the refusal.
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(spy.count(), 0);
    }

    void messageInPiecesIsTaken()
    {
        SingleInstance instance(folder(), nullptr);
        QCOMPARE(instance.start({}), SingleInstance::Start::primary);
        QSignalSpy spy(&instance, &SingleInstance::opened);

        const QByteArray message = SingleInstance::encode({u"quillmere://open?workspace=vega"_s});
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(EventWait::defaultTimeoutMs));
        // Steps of five bytes cut across the message's parts: the first piece ends inside the
        // magic, the second inside the length, and the third holds the end of the length and the
        // start of the body. The short wait lets the instance read between pieces.
        for (qsizetype i = 0; i < message.size(); i += 5) {
            socket.write(message.mid(i, 5));
            socket.flush();
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{u"quillmere://open?workspace=vega"_s});
        QVERIFY(QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }, EventWait::defaultTimeoutMs));
        QCOMPARE(socket.readAll(), QByteArray(1, '\x01'));
    }

    // A peer that stops before its message is whole is let go, whether it leaves or stalls,
    // and hands nothing over.
    void peersThatStopAreLetGo_data()
    {
        QTest::addColumn<bool>("leaves");
        QTest::newRow("leaves") << true;
        QTest::newRow("stalls") << false;
    }

    void peersThatStopAreLetGo()
    {
        QFETCH(bool, leaves);
        SingleInstance instance(folder(), nullptr);
        QCOMPARE(instance.start({}), SingleInstance::Start::primary);
        QSignalSpy spy(&instance, &SingleInstance::opened);
        // The instance's direct children stand in for its open connections. The count is taken
        // after start(), so objects that live as long as the instance are already in it.
        const auto connections = [&] { return instance.findChildren<QObject*>(Qt::FindDirectChildrenOnly).size(); };
        const qsizetype before = connections();

        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(EventWait::defaultTimeoutMs));
        // Seven bytes are one short of the magic, so the instance cannot yet judge the message and
        // has to wait for more.
        socket.write(SingleInstance::encode({u"quillmere://open?workspace=vega"_s}).left(7));
        socket.flush();
        // The connection must be seen first; otherwise the count would still equal the earlier one
        // and the check for its end would pass at once.
        QVERIFY(EventWait::until([&] { return connections() > before; }));
        if (leaves)
            socket.disconnectFromServer();
        // The instance ends the connection: at once when the peer left, after its wait when not.
        QVERIFY(EventWait::until([&] { return connections() == before; }));
        QCOMPARE(spy.count(), 0);
        if (!leaves)
            QVERIFY(EventWait::until([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }

    void linksBeyondTheCapAreLeftOut()
    {
        const QString big = u"quillmere://new?repo=shop&prompt="_s + QString(SingleInstance::maxMessageBytes, u'a');
        const QString fits = u"quillmere://open?workspace=vega"_s;
        int dropped = -1;
        // The link in the middle is over the cap by itself. It is skipped and counted, and the one
        // after it is still taken, duplicate or not.
        const QByteArray message = SingleInstance::encode({fits, big, fits}, &dropped);
        QCOMPARE(dropped, 1);
        QVERIFY(message.size() <= 12 + SingleInstance::maxMessageBytes);
        QCOMPARE(QJsonDocument::fromJson(message.mid(12)).array().toVariantList(), (QVariantList{fits, fits}));

        // Exactly at the cap still fits.
        const qsizetype room = SingleInstance::maxMessageBytes - 4; // brackets and quotes
        // The body is then exactly maxMessageBytes long. The count goes from 1 back to 0, so each
        // call sets it anew instead of adding to it.
        SingleInstance::encode({QString(room, u'a')}, &dropped);
        QCOMPARE(dropped, 0);
        // One more letter puts the body a single byte over the cap, and the link is dropped.
        SingleInstance::encode({QString(room + 1, u'a')}, &dropped);
        QCOMPARE(dropped, 1);
    }
};

QM_TEST(SingleInstanceTest)
#include "singleinstance.moc"
