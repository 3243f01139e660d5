#pragma once

#include "shared/models/AgentEvent.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// Turns the lines Codex prints with "exec --json" into agent events. An item may be
// announced when it starts and again when it completes; both carry the item's id so
// that the turn updates the transcript entry it made at the start. Keeps no state.
namespace CodexStream {

QList<AgentEvent> parse(const QString& line);
// The same from the line's bytes as the agent wrote them (UTF-8).
QList<AgentEvent> parse(QByteArrayView line);

// The message inside an error text that is itself a JSON document; other texts unchanged.
QString readable(const QString& error);

} // namespace CodexStream
