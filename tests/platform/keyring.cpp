#include "TestRegistry.h"

#include "EventWait.h"
#include "platform/SecretServiceStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"app.quillmere.desktop"_s;

// Starts an unlocked keyring on the private bus, then the helper with its steps.
const QString withKeyring =
    u"printf %s \"$KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$@\""_s;

// A session bus that starts nothing on demand: no Secret Service can appear on it.
const QByteArray bareBus = "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:tmpdir=/tmp</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";

enum class Bus { withKeyring, withoutDaemon, none };

} // namespace

class KeyringTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;

    QString home() const { return m_folder->filePath(u"home"_s); }

    // The helper's output lines; the keyring's files stay in this test's home between runs.
    QStringList run(Bus bus, const QStringList& steps)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // So that qtkeychain takes the Secret Service, as on a desktop without a wallet of its own.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "QTKEYCHAIN_BACKEND",
                                 "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(u"HOME"_s, home());
        environment.insert(u"XDG_DATA_HOME"_s, home() + u"/.local/share"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, home() + u"/.config"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home() + u"/.cache"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_folder->filePath(u"run"_s));
        environment.insert(u"KEYRING_PASSWORD"_s, u"test password"_s);

        const QString helper = QString::fromUtf8(QUILLMERE_KEYRING_HELPER);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardInputFile(QProcess::nullDevice());
        const QStringList helperArguments = QStringList{helper, service} + steps;
        switch (bus) {
        case Bus::withKeyring:
            process.start(u"dbus-run-session"_s, QStringList{u"--"_s, u"sh"_s, u"-c"_s, withKeyring, u"sh"_s}
                                                     + helperArguments);
            break;
        case Bus::withoutDaemon:
            process.start(u"dbus-run-session"_s,
                          QStringList{u"--config-file="_s + m_folder->filePath(u"bare-bus.conf"_s), u"--"_s}
                              + helperArguments);
            break;
        case Bus::none:
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_folder->filePath(u"no-bus"_s));
            process.setProcessEnvironment(environment);
            process.start(helper, helperArguments.mid(1));
            break;
        }
        if (!process.waitForFinished(EventWait::defaultTimeoutMs)) {
            process.kill();
            process.waitForFinished(-1);
            return {u"(timed out)"_s};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {u"(exit %1)"_s.arg(process.exitCode())};
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Whether any file under the home folder holds the text.
    bool homeHolds(const QByteArray& text) const
    {
        QDirIterator files(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s).isEmpty()
            || QStandardPaths::findExecutable(u"dbus-run-session"_s).isEmpty())
            QFAIL("gnome-keyring-daemon and dbus-run-session are needed (scripts/setup installs them)");
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir().mkpath(home()));
        QVERIFY(QDir().mkdir(m_folder->filePath(u"run"_s)));
        QFile::setPermissions(m_folder->filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(m_folder->filePath(u"bare-bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(bareBus);
    }

    void cleanup() { m_folder.reset(); }

    // A second value replaces the first in the one item; a delete leaves none.
    void setReplaceDelete()
    {
        const QStringList lines = run(Bus::withKeyring, {
            u"set:access_token=first-value"_s, u"set:access_token=second-value"_s, u"settle"_s,
            u"count:access_token"_s, u"load:access_token"_s, u"get:access_token"_s,
            u"delete:access_token"_s, u"settle"_s, u"count:access_token"_s,
            u"load:access_token"_s, u"get:access_token"_s,
        });
        QCOMPARE(lines, (QStringList{u"settled"_s, u"count access_token=1"_s, u"loaded"_s,
                                     u"access_token=second-value"_s, u"settled"_s, u"count access_token=0"_s,
                                     u"loaded"_s, u"access_token none"_s}));
    }

    // Tokens stored in one run are read at the next start, on a new bus; a key never
    // stored reads as none without a failure.
    void readAtStart()
    {
        QCOMPARE(run(Bus::withKeyring, {u"set:access_token=access-1"_s, u"set:refresh_token=refresh-1"_s,
                                        u"settle"_s}),
                 QStringList{u"settled"_s});
        QCOMPARE(run(Bus::withKeyring, {u"load:access_token,refresh_token,other"_s, u"get:access_token"_s,
                                        u"get:refresh_token"_s, u"get:other"_s}),
                 (QStringList{u"loaded"_s, u"access_token=access-1"_s, u"refresh_token=refresh-1"_s,
                              u"other none"_s}));
    }

    // Without a Secret Service the token stays in memory only and nothing under the home
    // folder holds it.
    void unavailable_data()
    {
        QTest::addColumn<int>("bus");
        QTest::newRow("no daemon") << int(Bus::withoutDaemon);
        QTest::newRow("no bus") << int(Bus::none);
    }
    void unavailable()
    {
        QFETCH(int, bus);
        const QStringList lines = run(Bus(bus), {u"load:refresh_token"_s, u"set:refresh_token=refresh-secret-7"_s,
                                                 u"get:refresh_token"_s, u"settle"_s,
                                                 u"set:access_token=access-secret-7"_s, u"settle"_s});
        // Nothing was ever kept, so the failed read says nothing; the refused write says it once.
        QCOMPARE(lines, (QStringList{u"loaded"_s, u"refresh_token=refresh-secret-7"_s,
                                     u"failed: "_s + SecretServiceStore::writeFailure(), u"settled"_s,
                                     u"settled"_s}));
        QVERIFY(!homeHolds("refresh-secret-7"));
    }

    // A keyring that held a sign-in and no longer answers loses it: that is said at start.
    // Once the sign-in was removed again, the same failure says nothing.
    void unreadableAfterASignIn()
    {
        QCOMPARE(run(Bus::withKeyring, {u"set:refresh_token=refresh-1"_s, u"settle"_s}), QStringList{u"settled"_s});
        QCOMPARE(run(Bus::none, {u"load:refresh_token"_s}),
                 (QStringList{u"failed: "_s + SecretServiceStore::readFailure(), u"loaded"_s}));
        QCOMPARE(run(Bus::withKeyring, {u"delete:refresh_token"_s, u"settle"_s}), QStringList{u"settled"_s});
        QCOMPARE(run(Bus::none, {u"load:refresh_token"_s}), QStringList{u"loaded"_s});
    }
};

QM_TEST(KeyringTest)
#include "keyring.moc"
