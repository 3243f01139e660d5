#include "TestRegistry.h"

#include "core/agents/AgentCommand.h"

#include <QTest>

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
        const Args claudeHead{"-p", "--output-format", "stream-json", "--verbose", "--append-system-prompt", sys,
                              "--permission-mode"};
        const QString S = QStringLiteral("2f0c1e8a-5b7d-4c3e-9a1f-6d8b0e2c4a71");

        // Claude Code: the mode, then --resume, then --model, then the prompt after "--".
        QTest::newRow("claude first turn, full") << AgentKind::claude << AccessMode::full << false << "" << "" << ""
                                                 << claudeHead + Args{"bypassPermissions", "--", "Fix it"};
        QTest::newRow("claude edits") << AgentKind::claude << AccessMode::edits << false << "" << "" << ""
                                      << claudeHead + Args{"acceptEdits", "--", "Fix it"};
        QTest::newRow("claude plan beats full access") << AgentKind::claude << AccessMode::full << true << "" << "" << ""
                                                       << claudeHead + Args{"plan", "--", "Fix it"};
        QTest::newRow("claude plan with edits") << AgentKind::claude << AccessMode::edits << true << "" << "" << ""
                                                << claudeHead + Args{"plan", "--", "Fix it"};
        QTest::newRow("claude resume with the settings' model")
            << AgentKind::claude << AccessMode::edits << false << S << "" << "opus"
            << claudeHead + Args{"acceptEdits", "--resume", S, "--model", "opus", "--", "Fix it"};
        QTest::newRow("claude chat model wins") << AgentKind::claude << AccessMode::full << true << S << "sonnet"
                                                << "opus"
                                                << claudeHead
                                                       + Args{"plan", "--resume", S, "--model", "sonnet", "--", "Fix it"};
        // Codex: exec [resume], flags, sandbox, -m, "--", the session, the prompt.
        const QString preface = AgentCommand::planPreface;
        QTest::newRow("codex first turn, full") << AgentKind::codex << AccessMode::full << false << "" << "" << ""
                                                << Args{"exec", "--json", "--skip-git-repo-check",
                                                        "--dangerously-bypass-approvals-and-sandbox", "--", "Fix it"};
        QTest::newRow("codex edits") << AgentKind::codex << AccessMode::edits << false << "" << "" << ""
                                     << Args{"exec", "--json", "--skip-git-repo-check", "-c",
                                             "sandbox_mode=\"workspace-write\"", "--", "Fix it"};
        QTest::newRow("codex plan beats full access")
            << AgentKind::codex << AccessMode::full << true << "" << "" << ""
            << Args{"exec", "--json", "--skip-git-repo-check", "-c", "sandbox_mode=\"read-only\"", "--",
                    preface + "Fix it"};
        QTest::newRow("codex resume with a model")
            << AgentKind::codex << AccessMode::edits << false << S << "" << "@codex"
            << Args{"exec", "resume", "--json", "--skip-git-repo-check", "-c", "sandbox_mode=\"workspace-write\"",
                    "-m", "@codex", "--", S, "Fix it"};
        QTest::newRow("codex plan, resume, chat model")
            << AgentKind::codex << AccessMode::edits << true << S << "gpt-5" << "@codex"
            << Args{"exec", "resume", "--json", "--skip-git-repo-check", "-c", "sandbox_mode=\"read-only\"",
                    "-m", "gpt-5", "--", S, preface + "Fix it"};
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
        settings.claudeModel = agent == AgentKind::claude ? settingsModel : QStringLiteral("never");
        settings.codexModel = agent == AgentKind::codex ? settingsModel : QStringLiteral("never");
        const auto args = AgentCommand::arguments(agent, QStringLiteral("Fix it"),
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
        for (const QString& prompt : {QStringLiteral("- first\n- second"), QStringLiteral("--model x"),
                                     QStringLiteral("it's \"$(rm -rf ~)\" `x`")}) {
            const auto claude = AgentCommand::arguments(AgentKind::claude, prompt, std::nullopt, settings, false,
                                                        std::nullopt);
            QCOMPARE(claude.mid(claude.size() - 2), (Args{"--", prompt}));
            const auto codex = AgentCommand::arguments(AgentKind::codex, prompt, std::nullopt, settings, false,
                                                       std::nullopt);
            QCOMPARE(codex.mid(codex.size() - 2), (Args{"--", prompt}));
        }
        QVERIFY(AgentCommand::systemPrompt.startsWith("You are working in a Quillmere workspace"));
        QVERIFY(AgentCommand::planPreface.endsWith("Don't change any files.\n\n"));
    }
};

QM_TEST(AgentCommandTest)
#include "command.moc"
