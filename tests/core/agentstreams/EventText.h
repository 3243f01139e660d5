#pragma once

#include "shared/models/AgentEvent.h"

#include <QFile>
#include <QStringList>
#include <QTest>

// Agent events as readable text, so that a failing comparison shows what differs.
inline QString payloadText(const std::optional<ToolPayload>& payload)
{
    using namespace Qt::StringLiterals;
    if (!payload)
        return u"-"_s;
    if (const auto* e = payload->edit()) {
        QStringList edits;
        for (const TextEdit& t : e->edits)
            edits << t.oldText + u" => "_s + t.newText;
        return u"edit(%1; %2)"_s.arg(e->path, edits.join(u" | "_s));
    }
    if (const auto* w = payload->write())
        return u"write(%1; %2)"_s.arg(w->path, w->content);
    if (const auto* t = payload->todos()) {
        QStringList items;
        for (const TodoItem& i : t->items)
            items << i.text + u'=' + i.status;
        return u"todos(%1)"_s.arg(items.join(u" | "_s));
    }
    if (const auto* c = payload->command())
        return u"command(%1)"_s.arg(c->command);
    if (const auto* f = payload->files())
        return u"files(%1)"_s.arg(f->paths.join(u" | "_s));
    return u"?"_s;
}

inline QString eventText(const AgentEvent& event)
{
    using namespace Qt::StringLiterals;
    if (const auto* s = event.get<AgentEvent::Session>())
        return u"session "_s + s->id;
    if (const auto* t = event.get<AgentEvent::Text>())
        return u"text "_s + t->text;
    if (const auto* t = event.get<AgentEvent::Tool>())
        return u"tool %1 [%2] {%3} %4"_s.arg(t->id, t->title, t->detail, payloadText(t->payload));
    if (const auto* o = event.get<AgentEvent::ToolOutput>())
        return u"output %1 failed=%2 {%3}"_s.arg(o->id).arg(o->failed).arg(o->output);
    if (const auto* n = event.get<AgentEvent::Notice>())
        return u"notice "_s + n->text;
    if (const auto* e = event.get<AgentEvent::Error>())
        return u"error "_s + e->text;
    if (const auto* f = event.get<AgentEvent::Finished>())
        return f->summary ? u"finished "_s + *f->summary : u"finished -"_s;
    return u"?"_s;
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
    using namespace Qt::StringLiterals;
    QFile file(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/agents/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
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
