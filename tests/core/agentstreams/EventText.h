#pragma once

#include "shared/models/AgentEvent.h"

#include <QFile>
#include <QStringList>
#include <QTest>

// Agent events as readable text, so that a failing comparison shows what differs.
inline QString payloadText(const std::optional<ToolPayload>& payload)
{
    if (!payload)
        return QStringLiteral("-");
    if (const auto* e = payload->edit()) {
        QStringList edits;
        for (const TextEdit& t : e->edits)
            edits << t.oldText + QStringLiteral(" => ") + t.newText;
        return QStringLiteral("edit(%1; %2)").arg(e->path, edits.join(QStringLiteral(" | ")));
    }
    if (const auto* w = payload->write())
        return QStringLiteral("write(%1; %2)").arg(w->path, w->content);
    if (const auto* t = payload->todos()) {
        QStringList items;
        for (const TodoItem& i : t->items)
            items << i.text + QLatin1Char('=') + i.status;
        return QStringLiteral("todos(%1)").arg(items.join(QStringLiteral(" | ")));
    }
    if (const auto* c = payload->command())
        return QStringLiteral("command(%1)").arg(c->command);
    if (const auto* f = payload->files())
        return QStringLiteral("files(%1)").arg(f->paths.join(QStringLiteral(" | ")));
    return QStringLiteral("?");
}

inline QString eventText(const AgentEvent& event)
{
    if (const auto* s = event.get<AgentEvent::Session>())
        return QStringLiteral("session ") + s->id;
    if (const auto* t = event.get<AgentEvent::Text>())
        return QStringLiteral("text ") + t->text;
    if (const auto* t = event.get<AgentEvent::Tool>())
        return QStringLiteral("tool %1 [%2] {%3} %4").arg(t->id, t->title, t->detail, payloadText(t->payload));
    if (const auto* o = event.get<AgentEvent::ToolOutput>())
        return QStringLiteral("output %1 failed=%2 {%3}").arg(o->id).arg(o->failed).arg(o->output);
    if (const auto* n = event.get<AgentEvent::Notice>())
        return QStringLiteral("notice ") + n->text;
    if (const auto* e = event.get<AgentEvent::Error>())
        return QStringLiteral("error ") + e->text;
    if (const auto* f = event.get<AgentEvent::Finished>())
        return f->summary ? QStringLiteral("finished ") + *f->summary : QStringLiteral("finished -");
    return QStringLiteral("?");
}

inline QStringList eventTexts(const QList<AgentEvent>& events)
{
    QStringList texts;
    for (const AgentEvent& e : events)
        texts << eventText(e);
    return texts;
}

// The lines of a recorded or hand-written fixture file under tests/fixtures/agents.
inline QStringList fixtureLines(const QString& name)
{
    QFile file(QStringLiteral(QUILLMERE_FIXTURES "/agents/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The one line of a fixture file that contains `marker`.
inline QString fixtureLine(const QString& name, const QString& marker)
{
    QStringList found;
    for (const QString& line : fixtureLines(name)) {
        if (line.contains(marker))
            found << line;
    }
    if (found.size() != 1)
        qFatal("%lld lines of %s hold %s", qlonglong(found.size()), qPrintable(name), qPrintable(marker));
    return found.first();
}
