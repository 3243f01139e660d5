#include "TestRegistry.h"

#include "core/agents/AgentSettings.h"
#include "core/agents/WorkspaceEnv.h"
#include "core/shell/LoginEnvironment.h"
#include "TestIsolation.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeExecutable(const QString& path, bool executable = true)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(p));
}

Workspace workspace(std::optional<qint64> port)
{
    Workspace w;
    w.name = QStringLiteral("lima");
    w.path = QStringLiteral("/home/dev/Quillmere/workspaces/app/lima");
    w.baseBranch = QStringLiteral("develop");
    w.port = port;
    return w;
}

Repo repo()
{
    Repo r;
    r.path = QStringLiteral("/home/dev/src/app");
    r.defaultBranch = QStringLiteral("main");
    return r;
}

} // namespace

class AgentSettingsTest : public QObject {
    Q_OBJECT

    UserDefaults& defaults() { return UserDefaults::standard(); }

private slots:
    void cleanup()
    {
        for (const QString& key : {AgentSettings::accessKey, AgentSettings::claudeModelKey, AgentSettings::codexModelKey,
                                   AgentSettings::claudeUsesAPIKeyKey, AgentSettings::claudePathKey,
                                   AgentSettings::codexPathKey})
            defaults().remove(key);
        LoginEnvironment::reset();
    }

    void access_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AccessMode>("expected");
        QTest::newRow("absent") << QVariant() << AccessMode::full;
        QTest::newRow("edits") << QVariant("edits") << AccessMode::edits;
        QTest::newRow("capitalised") << QVariant("Edits") << AccessMode::full;
        QTest::newRow("full") << QVariant("full") << AccessMode::full;
        QTest::newRow("padded") << QVariant(" edits") << AccessMode::full;
    }

    void access()
    {
        QFETCH(QVariant, stored);
        QFETCH(AccessMode, expected);
        if (stored.isValid())
            defaults().setValue(AgentSettings::accessKey, stored);
        QCOMPARE(AgentSettings::current().access, expected);
    }

    void readsEveryKeyAfresh()
    {
        QCOMPARE(AgentSettings::current(), AgentSettings{});
        defaults().setValue(AgentSettings::claudeModelKey, QStringLiteral("opus"));
        defaults().setValue(AgentSettings::codexModelKey, QStringLiteral("gpt-5"));
        defaults().setValue(AgentSettings::claudeUsesAPIKeyKey, true);
        defaults().setValue(AgentSettings::claudePathKey, QStringLiteral("/opt/claude"));
        defaults().setValue(AgentSettings::codexPathKey, QStringLiteral("/opt/codex"));
        const AgentSettings s = AgentSettings::current();
        QCOMPARE(s.claudeModel, QStringLiteral("opus"));
        QCOMPARE(s.codexModel, QStringLiteral("gpt-5"));
        QVERIFY(s.claudeUsesAPIKey);
        QCOMPARE(s.claudePath, QStringLiteral("/opt/claude"));
        QCOMPARE(s.codexPath, QStringLiteral("/opt/codex"));
        QCOMPARE(s.model(AgentKind::codex), QStringLiteral("gpt-5"));
    }

    void executable()
    {
        QTemporaryDir dir;
        const QString onPath = dir.filePath("bin");
        const QString early = dir.filePath("early");
        QDir().mkpath(onPath);
        QDir().mkpath(early);
        writeExecutable(onPath + "/claude");
        writeExecutable(early + "/claude", false); // not executable: passed over
        writeExecutable(dir.filePath("my claude"));
        writeExecutable(dir.filePath("plain"), false);
        LoginEnvironment::reset(Environment{{"PATH", early + ":" + onPath}});

        auto find = [](AgentKind kind) { return QCoro::waitFor(AgentSettings::current().executable(kind)); };
        QCOMPARE(find(AgentKind::claude), std::optional(onPath + "/claude"));
        QCOMPARE(find(AgentKind::codex), std::nullopt);

        defaults().setValue(AgentSettings::claudePathKey, dir.filePath("my claude"));
        QCOMPARE(find(AgentKind::claude), std::optional(dir.filePath("my claude")));
        // A configured path that is missing, not executable or a folder falls back to the PATH.
        for (const QString& wrong : {dir.filePath("missing"), dir.filePath("plain"), onPath, QStringLiteral("~/claude")}) {
            defaults().setValue(AgentSettings::claudePathKey, wrong);
            QCOMPARE(find(AgentKind::claude), std::optional(onPath + "/claude"));
        }
        defaults().setValue(AgentSettings::codexPathKey, dir.filePath("missing"));
        QCOMPARE(find(AgentKind::codex), std::nullopt);
    }

    void workspaceVariables()
    {
        const Environment login{{"PATH", "/usr/bin"},
                                                  {"QUILLMERE_WORKSPACE_NAME", "stale"},
                                                  {"QUILLMERE_PORT", "1"}};
        auto env = WorkspaceEnv::variables(workspace(std::nullopt), repo(), login);
        QCOMPARE(env.value("PATH"), QStringLiteral("/usr/bin"));
        QCOMPARE(env.value("QUILLMERE_WORKSPACE_NAME"), QStringLiteral("lima"));
        QCOMPARE(env.value("QUILLMERE_WORKSPACE_PATH"), QStringLiteral("/home/dev/Quillmere/workspaces/app/lima"));
        QCOMPARE(env.value("QUILLMERE_ROOT_PATH"), QStringLiteral("/home/dev/src/app"));
        QCOMPARE(env.value("QUILLMERE_DEFAULT_BRANCH"), QStringLiteral("develop"));
        QCOMPARE(env.value("QUILLMERE_IS_LOCAL"), QStringLiteral("1"));
        // No port of the workspace: the application sets neither variable.
        QCOMPARE(env.value("QUILLMERE_PORT"), QStringLiteral("1"));
        QVERIFY(!env.contains("PORT"));

        env = WorkspaceEnv::variables(workspace(55010), repo(), login);
        QCOMPARE(env.value("QUILLMERE_PORT"), QStringLiteral("55010"));
        QCOMPARE(env.value("PORT"), QStringLiteral("55010"));

        env = WorkspaceEnv::variables(workspace(55010), repo(), {{"PORT", "3000"}});
        QCOMPARE(env.value("QUILLMERE_PORT"), QStringLiteral("55010"));
        QCOMPARE(env.value("PORT"), QStringLiteral("3000"));
        env = WorkspaceEnv::variables(workspace(55010), repo(), {{"PORT", ""}});
        QCOMPARE(env.value("PORT"), QString());
    }

    void agentEnvironment_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<bool>("usesKey");
        QTest::addColumn<bool>("keepsKey");
        QTest::newRow("claude, own sign-in") << AgentKind::claude << false << false;
        QTest::newRow("claude, key allowed") << AgentKind::claude << true << true;
        QTest::newRow("codex") << AgentKind::codex << false << true;
    }

    void agentEnvironment()
    {
        QFETCH(AgentKind, agent);
        QFETCH(bool, usesKey);
        QFETCH(bool, keepsKey);
        defaults().setValue(AgentSettings::claudeUsesAPIKeyKey, usesKey);
        LoginEnvironment::reset(Environment{
            {"PATH", "/usr/bin"}, {"ANTHROPIC_API_KEY", "sk-secret"}, {"TERM", "xterm-256color"}, {"CLAUDECODE", "1"}});
        const auto env = QCoro::waitFor(AgentSettings::current().environment(agent, workspace(55020), repo()));
        QCOMPARE(env.contains("ANTHROPIC_API_KEY"), keepsKey);
        QCOMPARE(env.value("TERM"), QStringLiteral("dumb"));
        // Inherited from a Claude Code session the app was started in, it stops claude.
        QVERIFY(!env.contains("CLAUDECODE"));
        QCOMPARE(env.value("QUILLMERE_PORT"), QStringLiteral("55020"));
        QCOMPARE(env.value("PATH"), QStringLiteral("/usr/bin"));

        // Terminals and scripts keep the login environment's own TERM.
        QCOMPARE(QCoro::waitFor(WorkspaceEnv::variables(workspace(55020), repo())).value("TERM"),
                 QStringLiteral("xterm-256color"));
    }
};

QM_TEST(AgentSettingsTest)
#include "settings.moc"
