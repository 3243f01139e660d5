#include "TestRegistry.h"

#include "FakeAgents.h"
#include "core/agents/AgentAuth.h"
#include "core/agents/AgentSettings.h"
#include "core/shell/LoginEnvironment.h"
#include "RecordingLauncher.h"
#include "platform/UserDefaults.h"
#include "shared/cloud/CloudConfig.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a terminal command text the way the script's shell would, and gives its exit status.
int runInShell(const QString& command, const QStringList& extraEnv = {})
{
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    sh.waitForFinished(-1);
    return sh.exitCode();
}

} // namespace

class AgentAuthTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString log() const { return m_dir.filePath("calls.log"); }
    QString envFile() const { return m_dir.filePath("env.txt"); }

    // The script of the one terminal window the launcher was asked to open.
    static QString openedScript(const RecordingLauncher& launcher)
    {
        if (launcher.launches.size() != 1)
            return QStringLiteral("launches: %1").arg(launcher.launches.size());
        QFile f(launcher.launches.first().arguments.last());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("unreadable");
    }

    RecordingLauncher* recorder()
    {
        auto* launcher = new RecordingLauncher;
        Environment env;
        env.insert("PATH", m_dir.filePath("no-terminals"));
        env.insert("TERMINAL", "/bin/true");
        launcher->setEnvironment(env);
        return launcher;
    }

private slots:
    void initTestCase()
    {
        qputenv("QUILLMERE_CLOUD_HOST", "http://127.0.0.1:8123");
        QDir().mkpath(m_dir.filePath("no-terminals"));
    }

    void init()
    {
        QFile::remove(log());
        QFile::remove(envFile());
        LoginEnvironment::reset(Environment{{"PATH", "/usr/bin:/bin"}});
    }

    void cleanup()
    {
        UserDefaults::standard().remove(AgentSettings::claudePathKey);
        UserDefaults::standard().remove(AgentSettings::codexPathKey);
        LoginEnvironment::reset();
    }

    void shellQuoting()
    {
        for (const QString& text : {QString(), QStringLiteral("plain"), QStringLiteral("/opt/my tools/claude"),
                                    QStringLiteral("it's"), QStringLiteral("''"), QStringLiteral("$(touch x) `y` \"z\" \\ *"),
                                    QStringLiteral("line\nbreak")}) {
            const QString out = m_dir.filePath("quoted.txt");
            QCOMPARE(runInShell("printf '%s' " + AgentAuth::shellQuoted(text) + " > " + AgentAuth::shellQuoted(out)), 0);
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()), text);
        }
        QCOMPARE(AgentAuth::shellQuoted("it's"), QStringLiteral("'it'\\''s'"));
    }

    void install_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("claude") << AgentKind::claude
                                << "curl -fsSL --proto '=https' --tlsv1.2 https://claude.ai/install.sh | bash"
                                << "Install Claude Code";
        QTest::newRow("codex") << AgentKind::codex << "npm install -g --prefix ~/.local @openai/codex"
                               << "Install Codex";
    }

    void install()
    {
        QFETCH(AgentKind, agent);
        QFETCH(QString, command);
        QFETCH(QString, title);
        QCOMPARE(AgentAuth::installCommand(agent), command);
        std::unique_ptr<RecordingLauncher> launcher(recorder());
        AgentAuth::install(agent);
        const QString script = openedScript(*launcher);
        QVERIFY2(script.contains("\n" + command + "\n"), qPrintable(script));
        QVERIFY(script.contains("echo \"Quillmere: " + title + "\"\n"));
        QVERIFY(launcher->launches.first().arguments.last().endsWith("/" + title.replace(' ', '-') + ".command"));
    }

    void signInWithoutProgramUsesTheBareName()
    {
        std::unique_ptr<RecordingLauncher> launcher(recorder());
        QCoro::waitFor(AgentAuth::signIn(AgentKind::claude));
        QVERIFY(openedScript(*launcher).contains("\nenv -u ANTHROPIC_API_KEY 'claude' auth login\n"));
        QVERIFY(openedScript(*launcher).contains("Quillmere: Sign in to Claude Code"));

        launcher.reset(recorder());
        QCoro::waitFor(AgentAuth::signIn(AgentKind::codex));
        QVERIFY(openedScript(*launcher).contains("\n'codex' login\n"));
        QVERIFY(openedScript(*launcher).contains("Quillmere: Sign in to Codex"));
    }

    void commandsReachTheProgram_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QList<QStringList>>("calls");
        const QString url = QStringLiteral("http://127.0.0.1:8123/functions/v1/mcp");
        QTest::newRow("claude sign-in") << AgentKind::claude << false
                                        << QList<QStringList>{{"claude", "auth", "login"}};
        QTest::newRow("codex sign-in") << AgentKind::codex << false << QList<QStringList>{{"codex", "login"}};
        QTest::newRow("claude connect")
            << AgentKind::claude << true
            << QList<QStringList>{{"claude", "mcp", "add", "--scope", "user", "--transport", "http", "quillmere", url},
                                  {"claude"}};
        QTest::newRow("codex connect") << AgentKind::codex << true
                                       << QList<QStringList>{{"codex", "mcp", "add", "quillmere", "--url", url},
                                                             {"codex", "mcp", "login", "quillmere"}};
    }

    void commandsReachTheProgram()
    {
        QFETCH(AgentKind, agent);
        QFETCH(bool, connect);
        QFETCH(QList<QStringList>, calls);

        // A program whose path holds blanks and a quote.
        const QString kind = rawValue(agent);
        const QString folder = m_dir.filePath("Agent's tools");
        QDir().mkpath(folder);
        const QString recording = writeRecording(m_dir.filePath("ok"), "", "", 0);
        const QString program = writeFakeAgent(folder + "/my " + kind, kind, recording, log(), envFile());
        UserDefaults::standard().setValue(
            agent == AgentKind::claude ? AgentSettings::claudePathKey : AgentSettings::codexPathKey, program);

        std::unique_ptr<RecordingLauncher> launcher(recorder());
        QCoro::waitFor(connect ? AgentAuth::connectQuillmere(agent) : AgentAuth::signIn(agent));
        const QString script = openedScript(*launcher);
        const QString command = connect ? AgentAuth::connectCommand(agent, program, CloudConfig::mcp().toString())
                                        : AgentAuth::signInCommand(agent, program);
        QVERIFY2(script.contains("\n" + command + "\n"), qPrintable(script));
        QVERIFY(script.contains("Quillmere: " + (connect ? AgentAuth::connectTitle(agent) : AgentAuth::signInTitle(agent))));

        QCOMPARE(runInShell(command, {"ANTHROPIC_API_KEY=sk-ant-secret"}), 0);
        QCOMPARE(loggedCalls(log()), calls);
        QCOMPARE(loggedEnvironment(envFile()).contains("ANTHROPIC_API_KEY=sk-ant-secret"), agent == AgentKind::codex);
    }

    void connectTexts()
    {
        QCOMPARE(AgentAuth::connectCommand(AgentKind::claude, "/usr/bin/claude", "https://x.test/functions/v1/mcp"),
                 QStringLiteral("env -u ANTHROPIC_API_KEY '/usr/bin/claude' mcp add --scope user --transport http "
                                "quillmere 'https://x.test/functions/v1/mcp'\n"
                                "echo\n"
                                "echo \"Now run /mcp in Claude Code, pick quillmere and sign in to Quillmere.\"\n"
                                "env -u ANTHROPIC_API_KEY '/usr/bin/claude'"));
        QCOMPARE(AgentAuth::connectTitle(AgentKind::claude), QStringLiteral("Connect Claude Code to Quillmere"));
        QCOMPARE(AgentAuth::connectTitle(AgentKind::codex), QStringLiteral("Connect Codex to Quillmere"));
    }
};

QM_TEST(AgentAuthTest)
#include "auth.moc"
