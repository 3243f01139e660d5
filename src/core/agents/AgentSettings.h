#pragma once

#include "platform/Environment.h"
#include "shared/models/AccessMode.h"
#include "shared/models/AgentKind.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class UserDefaults;

// The user's agent choices, read afresh from the user defaults wherever they are needed,
// so that a change in the settings takes effect at the next turn or probe.
struct AgentSettings {
    // "edits" only when the stored text is exactly that; anything else means full access.
    AccessMode access = AccessMode::full;
    // Empty: no model flag, the agent's own default.
    QString claudeModel{};
    QString codexModel{};
    // Off: Claude Code loses ANTHROPIC_API_KEY and uses the user's own sign-in.
    bool claudeUsesAPIKey = false;
    // Empty: the program is looked up on the login PATH.
    QString claudePath{};
    QString codexPath{};

    static const QString accessKey;
    static const QString claudeModelKey;
    static const QString codexModelKey;
    static const QString claudeUsesAPIKeyKey;
    static const QString claudePathKey;
    static const QString codexPathKey;

    static AgentSettings current();
    static AgentSettings from(const UserDefaults& defaults);

    // The settings' model of that agent; empty when none is set.
    QString model(AgentKind agent) const;

    // The configured program when it is an executable file at exactly that path, else the
    // first "claude" or "codex" on the login PATH; none when there is neither.
    QCoro::Task<std::optional<QString>> executable(AgentKind agent) const;

    // The whole environment of an agent started in `workspace`: the workspace's variables,
    // TERM=dumb, and without ANTHROPIC_API_KEY for Claude Code unless the user allows it.
    QCoro::Task<Environment> environment(AgentKind agent, Workspace workspace, Repo repo) const;
    // The same, built on a given login environment.
    Environment environment(AgentKind agent, const Workspace& workspace, const Repo& repo,
                            const Environment& login) const;

    bool operator==(const AgentSettings&) const = default;
};
