#pragma once

#include "shared/models/AgentEvent.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// Turns the lines Claude Code prints with "--output-format stream-json --verbose" into
// agent events. Every line stands on its own; anything that is not a JSON object of a
// known kind yields nothing, and members of the wrong type count as absent.
namespace ClaudeStream {

// The events of one output line. `cwd` is the worktree the agent runs in, against which
// the paths in tool details are shown relative.
QList<AgentEvent> parse(const QString& line, const QString& cwd);
// The same from the line's bytes as the agent wrote them (UTF-8).
QList<AgentEvent> parse(QByteArrayView line, const QString& cwd);

// `path` below `cwd` without the leading folder, or `path` unchanged when it lies elsewhere.
QString relativePath(const QString& path, const QString& cwd);

} // namespace ClaudeStream
