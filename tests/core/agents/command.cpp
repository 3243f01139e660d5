#include "TestRegistry.h"

#include "core/agents/AgentCommand.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Args = QStringList;

class AgentCommandTest : public QObject {
    Q_OBJECT

private slots:
    void arguments_data()
    {
        QTest::addColumn<AgentKind>("agent");
        QTest::addColumn<AccessMode>("access");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<QString>("session"); // empty: none
        QTest::addColumn<QString>("chatModel"); // empty: none
        QTest::addColumn<QString>("settingsModel");
        QTest::addColumn<Args>("expected");

        const QString sys = AgentCommand::systemPrompt;
        const Args claudeHead{u"-p"_s, u"--output-format"_s, u"stream-json"_s, u"--verbose"_s, u"--append-system-prompt"_s, sys,
                              u"--permission-mode"_s};
        const QString S = u"2f0c1e8a-5b7d-4c3e-9a1f-6d8b0e2c4a71"_s;

        // Claude Code: the mode, then --resume, then --model, then the prompt after "--".
        QTest::newRow("claude first turn, full") << AgentKind::claude << AccessMode::full << false << "" << "" << ""
                                                 << claudeHead + Args{u"bypassPermissions"_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("claude edits") << AgentKind::claude << AccessMode::edits << false << "" << "" << ""
                                      << claudeHead + Args{u"acceptEdits"_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("claude plan beats full access") << AgentKind::claude << AccessMode::full << true << "" << "" << ""
                                                       << claudeHead + Args{u"plan"_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("claude plan with edits") << AgentKind::claude << AccessMode::edits << true << "" << "" << ""
                                                << claudeHead + Args{u"plan"_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("claude resume with the settings' model")
            << AgentKind::claude << AccessMode::edits << false << S << "" << "opus"
            << claudeHead + Args{u"acceptEdits"_s, u"--resume"_s, S, u"--model"_s, u"opus"_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("claude chat model wins") << AgentKind::claude << AccessMode::full << true << S << "sonnet"
                                                << "opus"
                                                << claudeHead
                                                       + Args{u"plan"_s, u"--resume"_s, S, u"--model"_s, u"sonnet"_s, u"--"_s, u"Fix it"_s};
        // Codex: exec [resume], flags, sandbox, -m, "--", the session, the prompt.
        const QString preface = AgentCommand::planPreface;
        QTest::newRow("codex first turn, full") << AgentKind::codex << AccessMode::full << false << u""_s << u""_s << u""_s
                                                << Args{u"exec"_s, u"--json"_s, u"--skip-git-repo-check"_s,
                                                        u"--dangerously-bypass-approvals-and-sandbox"_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("codex edits") << AgentKind::codex << AccessMode::edits << false << u""_s << u""_s << u""_s
                                     << Args{u"exec"_s, u"--json"_s, u"--skip-git-repo-check"_s, u"-c"_s,
                                             u"sandbox_mode=\"workspace-write\""_s, u"--"_s, u"Fix it"_s};
        QTest::newRow("codex plan beats full access")
            << AgentKind::codex << AccessMode::full << true << u""_s << u""_s << u""_s
            << Args{u"exec"_s, u"--json"_s, u"--skip-git-repo-check"_s, u"-c"_s, u"sandbox_mode=\"read-only\""_s, u"--"_s,
                    preface + u"Fix it"_s};
        QTest::newRow("codex resume with a model")
            << AgentKind::codex << AccessMode::edits << false << S << u""_s << u"@codex"_s
            << Args{u"exec"_s, u"resume"_s, u"--json"_s, u"--skip-git-repo-check"_s, u"-c"_s, u"sandbox_mode=\"workspace-write\""_s,
                    u"-m"_s, u"@codex"_s, u"--"_s, S, u"Fix it"_s};
        QTest::newRow("codex plan, resume, chat model")
            << AgentKind::codex << AccessMode::edits << true << S << u"gpt-5"_s << u"@codex"_s
            << Args{u"exec"_s, u"resume"_s, u"--json"_s, u"--skip-git-repo-check"_s, u"-c"_s, u"sandbox_mode=\"read-only\""_s,
                    u"-m"_s, u"gpt-5"_s, u"--"_s, S, preface + u"Fix it"_s};
    }

    void arguments()
    {
        QFETCH(AgentKind, agent);
        QFETCH(AccessMode, access);
        QFETCH(bool, plan);
        QFETCH(QString, session);
        QFETCH(QString, chatModel);
        QFETCH(QString, settingsModel);
        QFETCH(Args, expected);

        AgentSettings settings;
        settings.access = access;
        // The other agent's model is set to something that must never appear.
        settings.claudeModel = agent == AgentKind::claude ? settingsModel : u"never"_s;
        settings.codexModel = agent == AgentKind::codex ? settingsModel : u"never"_s;
        const auto args = AgentCommand::arguments(agent, u"Fix it"_s,
                                                  session.isEmpty() ? std::nullopt : std::optional(session),
                                                  settings, plan,
                                                  chatModel.isEmpty() ? std::nullopt : std::optional(chatModel));
        QCOMPARE(args, expected);
    }

    void textIsPassedExactly()
    {
        // Prompts that look like options, hold quotes, line breaks or shell syntax are one
        // argument each, after "--", untouched.
        AgentSettings settings;
        for (const QString& prompt : {u"- first\n- second"_s, u"--model x"_s,
                                     u"it's \"$(rm -rf ~)\" `x`"_s}) {
            const auto claude = AgentCommand::arguments(AgentKind::claude, prompt, std::nullopt, settings, false,
                                                        std::nullopt);
            QCOMPARE(claude.mid(claude.size() - 2), (Args{u"--"_s, prompt}));
            const auto codex = AgentCommand::arguments(AgentKind::codex, prompt, std::nullopt, settings, false,
                                                       std::nullopt);
            QCOMPARE(codex.mid(codex.size() - 2), (Args{u"--"_s, prompt}));
        }
        QVERIFY(AgentCommand::systemPrompt.startsWith(u"You are working in a Quillmere workspace"_s));
        QVERIFY(AgentCommand::planPreface.endsWith(u"Don't change any files.\n\n"_s));
    }
};

QM_TEST(AgentCommandTest)
#include "command.moc"
