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

using namespace Qt::StringLiterals;

namespace {

// Runs a terminal command text the way the script's shell would, and gives its exit status.
int runInShell(const QString& command, const QStringList& extraEnv = {})
{
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv)
        env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    sh.setProcessEnvironment(env);
    sh.start(u"/bin/sh"_s, {u"-c"_s, command});
    sh.waitForFinished(-1);
    return sh.exitCode();
}

} // namespace

class AgentAuthTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString log() const { return m_dir.filePath(u"calls.log"_s); }
    QString envFile() const { return m_dir.filePath(u"env.txt"_s); }

    // The script of the one terminal window the launcher was asked to open.
    static QString openedScript(const RecordingLauncher& launcher)
    {
        if (launcher.launches.size() != 1)
            return u"launches: %1"_s.arg(launcher.launches.size());
        QFile f(launcher.launches.first().arguments.last());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"unreadable"_s;
    }

    RecordingLauncher* recorder()
    {
        auto* launcher = new RecordingLauncher;
        Environment env;
        env.insert(u"PATH"_s, m_dir.filePath(u"no-terminals"_s));
        env.insert(u"TERMINAL"_s, u"/bin/true"_s);
        launcher->setEnvironment(env);
        return launcher;
    }

private slots:
    void initTestCase()
    {
        qputenv("QUILLMERE_CLOUD_HOST", "http://127.0.0.1:8123");
        QDir().mkpath(m_dir.filePath(u"no-terminals"_s));
    }

    void init()
    {
        QFile::remove(log());
        QFile::remove(envFile());
        LoginEnvironment::reset(Environment{{u"PATH"_s, u"/usr/bin:/bin"_s}});
    }

    void cleanup()
    {
        UserDefaults::standard().remove(AgentSettings::claudePathKey);
        UserDefaults::standard().remove(AgentSettings::codexPathKey);
        LoginEnvironment::reset();
    }

    void shellQuoting()
    {
        for (const QString& text : {QString(), u"plain"_s, u"/opt/my tools/claude"_s,
                                    u"it's"_s, u"''"_s, u"$(touch x) `y` \"z\" \\ *"_s,
                                    u"line\nbreak"_s}) {
            const QString out = m_dir.filePath(u"quoted.txt"_s);
            QCOMPARE(runInShell(u"printf '%s' "_s + AgentAuth::shellQuoted(text) + u" > "_s + AgentAuth::shellQuoted(out)), 0);
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()), text);
        }
        QCOMPARE(AgentAuth::shellQuoted(u"it's"_s), u"'it'\\''s'"_s);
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
        QVERIFY2(script.contains(u"\n"_s + command + u"\n"_s), qPrintable(script));
        QVERIFY(script.contains(u"echo \"Quillmere: "_s + title + u"\"\n"_s));
        QVERIFY(launcher->launches.first().arguments.last().endsWith(u"/"_s + title.replace(u' ', u'-') + u".command"_s));
    }

    void signInWithoutProgramUsesTheBareName()
    {
        std::unique_ptr<RecordingLauncher> launcher(recorder());
        QCoro::waitFor(AgentAuth::signIn(AgentKind::claude));
        QVERIFY(openedScript(*launcher).contains(u"\nenv -u ANTHROPIC_API_KEY 'claude' auth login\n"_s));
        QVERIFY(openedScript(*launcher).contains(u"Quillmere: Sign in to Claude Code"_s));

        launcher.reset(recorder());
        QCoro::waitFor(AgentAuth::signIn(AgentKind::codex));
        QVERIFY(openedScript(*launcher).contains(u"\n'codex' login\n"_s));
        QVERIFY(openedScript(*launcher).contains(u"Quillmere: Sign in to Codex"_s));
    }

    void commandsReachTheProgram_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QList<QStringList>>("calls");
        const QString url = u"http://127.0.0.1:8123/functions/v1/mcp"_s;
        QTest::newRow("claude sign-in") << AgentKind::claude << false
                                        << QList<QStringList>{{u"claude"_s, u"auth"_s, u"login"_s}};
        QTest::newRow("codex sign-in") << AgentKind::codex << false << QList<QStringList>{{u"codex"_s, u"login"_s}};
        QTest::newRow("claude connect")
            << AgentKind::claude << true
            << QList<QStringList>{{u"claude"_s, u"mcp"_s, u"add"_s, u"--scope"_s, u"user"_s, u"--transport"_s, u"http"_s, u"quillmere"_s, url},
                                  {u"claude"_s}};
        QTest::newRow("codex connect") << AgentKind::codex << true
                                       << QList<QStringList>{{u"codex"_s, u"mcp"_s, u"add"_s, u"quillmere"_s, u"--url"_s, url},
                                                             {u"codex"_s, u"mcp"_s, u"login"_s, u"quillmere"_s}};
    }

    void commandsReachTheProgram()
    {
        QFETCH(AgentKind, agent);
        QFETCH(bool, connect);
        QFETCH(QList<QStringList>, calls);

        // A program whose path holds blanks and a quote.
        const QString kind = rawValue(agent);
        const QString folder = m_dir.filePath(u"Agent's tools"_s);
        QDir().mkpath(folder);
        const QString recording = writeRecording(m_dir.filePath(u"ok"_s), "", "", 0);
        const QString program = writeFakeAgent(folder + u"/my "_s + kind, kind, recording, log(), envFile());
        UserDefaults::standard().setValue(
            agent == AgentKind::claude ? AgentSettings::claudePathKey : AgentSettings::codexPathKey, program);

        std::unique_ptr<RecordingLauncher> launcher(recorder());
        QCoro::waitFor(connect ? AgentAuth::connectQuillmere(agent) : AgentAuth::signIn(agent));
        const QString script = openedScript(*launcher);
        const QString command = connect ? AgentAuth::connectCommand(agent, program, CloudConfig::mcp().toString())
                                        : AgentAuth::signInCommand(agent, program);
        QVERIFY2(script.contains(u"\n"_s + command + u"\n"_s), qPrintable(script));
        QVERIFY(script.contains(u"Quillmere: "_s + (connect ? AgentAuth::connectTitle(agent) : AgentAuth::signInTitle(agent))));

        QCOMPARE(runInShell(command, {u"ANTHROPIC_API_KEY=sk-ant-secret"_s}), 0);
        QCOMPARE(loggedCalls(log()), calls);
        QCOMPARE(loggedEnvironment(envFile()).contains(u"ANTHROPIC_API_KEY=sk-ant-secret"_s), agent == AgentKind::codex);
    }

    void connectTexts()
    {
        QCOMPARE(AgentAuth::connectCommand(AgentKind::claude, u"/usr/bin/claude"_s, u"https://x.test/functions/v1/mcp"_s),
                 u"env -u ANTHROPIC_API_KEY '/usr/bin/claude' mcp add --scope user --transport http "
                 u"quillmere 'https://x.test/functions/v1/mcp'\n"
                 u"echo\n"
                 u"echo \"Now run /mcp in Claude Code, pick quillmere and sign in to Quillmere.\"\n"
                 u"env -u ANTHROPIC_API_KEY '/usr/bin/claude'"_s);
        QCOMPARE(AgentAuth::connectTitle(AgentKind::claude), u"Connect Claude Code to Quillmere"_s);
        QCOMPARE(AgentAuth::connectTitle(AgentKind::codex), u"Connect Codex to Quillmere"_s);
    }
};

QM_TEST(AgentAuthTest)
#include "auth.moc"
