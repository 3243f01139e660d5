#include "TestRegistry.h"

#include "FakeAgents.h"
#include "core/agents/AgentAuth.h"
#include "core/agents/AgentSettings.h"
#include "core/shell/LoginEnvironment.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString recorded = QString::fromUtf8(QUILLMERE_FIXTURES) + u"/agents/"_s;
}

class AgentStatusTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString log() const { return m_dir.filePath(u"calls.log"_s); }
    QString envFile() const { return m_dir.filePath(u"env.txt"_s); }

private slots:
    void init()
    {
        QFile::remove(log());
        QFile::remove(envFile());
        // The login shell exports a key; PATH holds neither agent.
        LoginEnvironment::reset(Environment{
            {u"PATH"_s, u"/usr/bin:/bin"_s}, {u"HOME"_s, QDir::homePath()}, {u"ANTHROPIC_API_KEY"_s, u"sk-ant-secret"_s}});
    }

    void cleanup()
    {
        for (const QString& key : {AgentSettings::claudePathKey, AgentSettings::codexPathKey,
                                   AgentSettings::claudeUsesAPIKeyKey})
            UserDefaults::standard().remove(key);
        LoginEnvironment::reset();
    }

    void probe_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<AgentStatus>("expected");

        const AgentStatus out = AgentStatus::notSignedIn();
        auto made = [&](const char* name, const QByteArray& o, const QByteArray& e, int status) {
            return writeRecording(m_dir.filePath(QString::fromLatin1(name)), o, e, status);
        };

        // Recorded answers of the real programs.
        QTest::newRow("claude signed out") << AgentKind::claude << recorded + u"claude/auth-status-signed-out"_s << out;
        QTest::newRow("codex signed out (on stderr)")
            << AgentKind::codex << recorded + u"codex/login-status-signed-out"_s << out;
        QTest::newRow("codex with a saved API key")
            << AgentKind::codex << recorded + u"codex/login-status-api-key"_s
            << AgentStatus::signedInWith(u"Signed in with an API key"_s);

        // Signed-in answers in the programs' shapes.
        QTest::newRow("claude plan")
            << AgentKind::claude
            << made("c1", R"({"loggedIn":true,"authMethod":"claude.ai","apiProvider":"firstParty"})", "", 0)
            << AgentStatus::signedInWith(u"Signed in with your Claude plan"_s);
        QTest::newRow("claude other method, error status")
            << AgentKind::claude << made("c2", R"({"loggedIn":true,"authMethod":"api_key"})", "", 1)
            << AgentStatus::signedInWith(u"Signed in (api_key)"_s);
        QTest::newRow("claude without method") << AgentKind::claude << made("c3", R"({"loggedIn":true})", "", 0)
                                               << AgentStatus::signedInWith(u"Signed in ()"_s);
        QTest::newRow("claude loggedIn as text") << AgentKind::claude
                                                 << made("c4", R"({"loggedIn":"true","authMethod":"claude.ai"})", "", 0)
                                                 << out;
        QTest::newRow("claude answer on stderr only")
            << AgentKind::claude << made("c5", "", R"({"loggedIn":true})", 0) << out;
        QTest::newRow("claude prints text") << AgentKind::claude << made("c6", "Logged in\n", "", 0) << out;
        QTest::newRow("codex ChatGPT") << AgentKind::codex << made("x1", "", "Logged in using ChatGPT\n", 0)
                                       << AgentStatus::signedInWith(u"Signed in with your ChatGPT plan"_s);
        QTest::newRow("codex ChatGPT on stdout") << AgentKind::codex << made("x2", "Logged in using ChatGPT\n", "", 0)
                                                 << AgentStatus::signedInWith(u"Signed in with your ChatGPT plan"_s);
        QTest::newRow("codex ChatGPT, failing status")
            << AgentKind::codex << made("x3", "", "Logged in using ChatGPT\n", 1) << out;
        QTest::newRow("codex older API-key wording")
            << AgentKind::codex << made("x4", "", "Logged in using an API key - sk-proj-***ABCDE\n", 0)
            << AgentStatus::signedInWith(u"Signed in with an API key"_s);
        QTest::newRow("codex says not logged in with status 0")
            << AgentKind::codex << made("x5", "", "Not logged in\n", 0) << out;
        QTest::newRow("codex prints nothing") << AgentKind::codex << made("x6", "", "", 0) << out;
    }

    void probe()
    {
        QFETCH(AgentKind, agent);
        QFETCH(QString, recording);
        QFETCH(AgentStatus, expected);

        const QString kind = rawValue(agent);
        const QString program = writeFakeAgent(m_dir.filePath(u"my "_s + kind), kind, recording, log(), envFile());
        UserDefaults::standard().setValue(agent == AgentKind::claude ? AgentSettings::claudePathKey
                                                                     : AgentSettings::codexPathKey,
                                          program);
        QCOMPARE(QCoro::waitFor(AgentAuth::status(agent)), expected);

        const QStringList args = agent == AgentKind::claude ? QStringList{u"claude"_s, u"auth"_s, u"status"_s}
                                                            : QStringList{u"codex"_s, u"login"_s, u"status"_s};
        QCOMPARE(loggedCalls(log()), QList<QStringList>{args});
        // Only Claude Code loses the key, and only while the user has not allowed it.
        QCOMPARE(loggedEnvironment(envFile()).contains(u"ANTHROPIC_API_KEY=sk-ant-secret"_s), agent == AgentKind::codex);
    }

    void claudeMayKeepTheKey()
    {
        UserDefaults::standard().setValue(AgentSettings::claudeUsesAPIKeyKey, true);
        UserDefaults::standard().setValue(
            AgentSettings::claudePathKey,
            writeFakeAgent(m_dir.filePath(u"claude"_s), u"claude"_s, recorded + u"claude/auth-status-signed-out"_s, log(), envFile()));
        QCOMPARE(QCoro::waitFor(AgentAuth::status(AgentKind::claude)), AgentStatus::notSignedIn());
        QVERIFY(loggedEnvironment(envFile()).contains(u"ANTHROPIC_API_KEY=sk-ant-secret"_s));
    }

    void notInstalledRunsNothing()
    {
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, m_dir.filePath(u"missing/claude"_s));
        for (AgentKind agent : allCases<AgentKind>()) {
            const AgentStatus status = QCoro::waitFor(AgentAuth::status(agent));
            QCOMPARE(status, (AgentStatus{false, false, u"Not installed"_s}));
        }
        QVERIFY(loggedCalls(log()).isEmpty());
    }

    void programThatCannotStart()
    {
        // An executable file the system cannot run: installed, but no answer.
        QFile f(m_dir.filePath(u"codex"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\x7f" "ELF garbage");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        UserDefaults::standard().setValue(AgentSettings::codexPathKey, f.fileName());
        QCOMPARE(QCoro::waitFor(AgentAuth::status(AgentKind::codex)), AgentStatus::notSignedIn());
    }
};

QM_TEST(AgentStatusTest)
#include "status.moc"
