#pragma once

#include "core/agents/AgentStatus.h"
#include "core/shell/ShellResult.h"
#include "shared/models/AgentKind.h"

#include <QCoroTask>
#include <QString>

// The agents sign in, install and keep their credentials by their own means; this asks
// them for their state and opens terminal windows that run their own commands.
namespace AgentAuth {

// What Claude Code reports as "authMethod" for a sign-in with a Claude subscription.
extern const QString claudeSubscriptionMethod;

// Runs the agent's own status command ("auth status" or "login status"). Never fails.
QCoro::Task<AgentStatus> status(AgentKind agent);

// How a status command's result reads; `result` is what the program printed and returned.
AgentStatus claudeStatus(const ShellResult& result);
AgentStatus codexStatus(const ShellResult& result);

// The command line that installs the agent.
QString installCommand(AgentKind agent);

// Each opens a terminal window and does not wait for the command. The sign-in and connect
// commands use the agent's program as found by the settings, else its bare name.
void install(AgentKind agent);
QCoro::Task<> signIn(AgentKind agent);
QCoro::Task<> connectQuillmere(AgentKind agent);

// The terminal commands and titles, for a given program path and MCP address.
QString signInCommand(AgentKind agent, const QString& program);
QString connectCommand(AgentKind agent, const QString& program, const QString& url);
QString installTitle(AgentKind agent);
QString signInTitle(AgentKind agent);
QString connectTitle(AgentKind agent);

// `text` as one word for a POSIX shell: between single quotes, each ' written as '\''.
QString shellQuoted(const QString& text);

} // namespace AgentAuth
