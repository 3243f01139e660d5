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

using namespace Qt::StringLiterals;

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
    w.name = u"lima"_s;
    w.path = u"/home/dev/Quillmere/workspaces/app/lima"_s;
    w.baseBranch = u"develop"_s;
    w.port = port;
    return w;
}

Repo repo()
{
    Repo r;
    r.path = u"/home/dev/src/app"_s;
    r.defaultBranch = u"main"_s;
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
        QTest::newRow("edits") << QVariant(u"edits"_s) << AccessMode::edits;
        QTest::newRow("capitalised") << QVariant(u"Edits"_s) << AccessMode::full;
        QTest::newRow("full") << QVariant(u"full"_s) << AccessMode::full;
        QTest::newRow("padded") << QVariant(u" edits"_s) << AccessMode::full;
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
        defaults().setValue(AgentSettings::claudeModelKey, u"opus"_s);
        defaults().setValue(AgentSettings::codexModelKey, u"gpt-5"_s);
        defaults().setValue(AgentSettings::claudeUsesAPIKeyKey, true);
        defaults().setValue(AgentSettings::claudePathKey, u"/opt/claude"_s);
        defaults().setValue(AgentSettings::codexPathKey, u"/opt/codex"_s);
        const AgentSettings s = AgentSettings::current();
        QCOMPARE(s.claudeModel, u"opus"_s);
        QCOMPARE(s.codexModel, u"gpt-5"_s);
        QVERIFY(s.claudeUsesAPIKey);
        QCOMPARE(s.claudePath, u"/opt/claude"_s);
        QCOMPARE(s.codexPath, u"/opt/codex"_s);
        QCOMPARE(s.model(AgentKind::codex), u"gpt-5"_s);
    }

    void executable()
    {
        QTemporaryDir dir;
        const QString onPath = dir.filePath(u"bin"_s);
        const QString early = dir.filePath(u"early"_s);
        QDir().mkpath(onPath);
        QDir().mkpath(early);
        writeExecutable(onPath + u"/claude"_s);
        writeExecutable(early + u"/claude"_s, false); // not executable: passed over
        writeExecutable(dir.filePath(u"my claude"_s));
        writeExecutable(dir.filePath(u"plain"_s), false);
        LoginEnvironment::reset(Environment{{u"PATH"_s, early + u":"_s + onPath}});

        auto find = [](AgentKind kind) { return QCoro::waitFor(AgentSettings::current().executable(kind)); };
        QCOMPARE(find(AgentKind::claude), std::optional(onPath + u"/claude"_s));
        QCOMPARE(find(AgentKind::codex), std::nullopt);

        defaults().setValue(AgentSettings::claudePathKey, dir.filePath(u"my claude"_s));
        QCOMPARE(find(AgentKind::claude), std::optional(dir.filePath(u"my claude"_s)));
        // A configured path that is missing, not executable or a folder falls back to the PATH.
        for (const QString& wrong : {dir.filePath(u"missing"_s), dir.filePath(u"plain"_s), onPath, u"~/claude"_s}) {
            defaults().setValue(AgentSettings::claudePathKey, wrong);
            QCOMPARE(find(AgentKind::claude), std::optional(onPath + u"/claude"_s));
        }
        defaults().setValue(AgentSettings::codexPathKey, dir.filePath(u"missing"_s));
        QCOMPARE(find(AgentKind::codex), std::nullopt);
    }

    void workspaceVariables()
    {
        const Environment login{{u"PATH"_s, u"/usr/bin"_s},
                                                  {u"QUILLMERE_WORKSPACE_NAME"_s, u"stale"_s},
                                                  {u"QUILLMERE_PORT"_s, u"1"_s}};
        auto env = WorkspaceEnv::variables(workspace(std::nullopt), repo(), login);
        QCOMPARE(env.value(u"PATH"_s), u"/usr/bin"_s);
        QCOMPARE(env.value(u"QUILLMERE_WORKSPACE_NAME"_s), u"lima"_s);
        QCOMPARE(env.value(u"QUILLMERE_WORKSPACE_PATH"_s), u"/home/dev/Quillmere/workspaces/app/lima"_s);
        QCOMPARE(env.value(u"QUILLMERE_ROOT_PATH"_s), u"/home/dev/src/app"_s);
        QCOMPARE(env.value(u"QUILLMERE_DEFAULT_BRANCH"_s), u"develop"_s);
        QCOMPARE(env.value(u"QUILLMERE_IS_LOCAL"_s), u"1"_s);
        // No port of the workspace: the application sets neither variable.
        QCOMPARE(env.value(u"QUILLMERE_PORT"_s), u"1"_s);
        QVERIFY(!env.contains(u"PORT"_s));

        env = WorkspaceEnv::variables(workspace(55010), repo(), login);
        QCOMPARE(env.value(u"QUILLMERE_PORT"_s), u"55010"_s);
        QCOMPARE(env.value(u"PORT"_s), u"55010"_s);

        env = WorkspaceEnv::variables(workspace(55010), repo(), {{u"PORT"_s, u"3000"_s}});
        QCOMPARE(env.value(u"QUILLMERE_PORT"_s), u"55010"_s);
        QCOMPARE(env.value(u"PORT"_s), u"3000"_s);
        env = WorkspaceEnv::variables(workspace(55010), repo(), {{u"PORT"_s, u""_s}});
        QCOMPARE(env.value(u"PORT"_s), QString());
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
            {u"PATH"_s, u"/usr/bin"_s}, {u"ANTHROPIC_API_KEY"_s, u"sk-secret"_s}, {u"TERM"_s, u"xterm-256color"_s}, {u"CLAUDECODE"_s, u"1"_s}});
        const auto env = QCoro::waitFor(AgentSettings::current().environment(agent, workspace(55020), repo()));
        QCOMPARE(env.contains(u"ANTHROPIC_API_KEY"_s), keepsKey);
        QCOMPARE(env.value(u"TERM"_s), u"dumb"_s);
        // Inherited from a Claude Code session the app was started in, it stops claude.
        QVERIFY(!env.contains(u"CLAUDECODE"_s));
        QCOMPARE(env.value(u"QUILLMERE_PORT"_s), u"55020"_s);
        QCOMPARE(env.value(u"PATH"_s), u"/usr/bin"_s);

        // Terminals and scripts keep the login environment's own TERM.
        QCOMPARE(QCoro::waitFor(WorkspaceEnv::variables(workspace(55020), repo())).value(u"TERM"_s),
                 u"xterm-256color"_s);
    }
};

QM_TEST(AgentSettingsTest)
#include "settings.moc"
