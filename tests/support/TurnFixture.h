#pragma once

// Agent turns against a scripted agent: tests/fixtures/bin/scripted-agent, set up as both
// agents' program, plays the steps a test writes and records each call it gets.

#include "EventWait.h"
#include "StoreFixture.h"

#include "core/agents/AgentSettings.h"
#include "core/shell/LoginEnvironment.h"
#include "platform/ApplicationActivity.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace TurnFixture {

inline QString fixture(const QString& relative)
{
    return QString::fromUtf8(QUILLMERE_FIXTURES "/") + relative;
}

// Runs git in `dir` and fails the test when it fails.
inline QString git(const QString& dir, const QStringList& args)
{
    using namespace Qt::StringLiterals;
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    if (!p.waitForFinished(EventWait::defaultTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
}

inline QString readText(const QString& path)
{
    return QString::fromUtf8(StoreFixture::readAll(path));
}

// A repository with one commit of "a.txt".
inline void makeRepo(const QString& dir)
{
    using namespace Qt::StringLiterals;
    QDir().mkpath(dir);
    git(dir, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    git(dir, {u"config"_s, u"user.email"_s, u"t@example.invalid"_s});
    git(dir, {u"config"_s, u"user.name"_s, u"T"_s});
    writeText(dir + u"/a.txt"_s, u"one\n"_s);
    git(dir, {u"add"_s, u"-A"_s});
    git(dir, {u"commit"_s, u"-q"_s, u"-m"_s, u"first"_s});
}

// The scripted agent as both agents' program: a wrapper in `dir` that points it at the
// script and record folder there.
class Agent {
public:
    explicit Agent(const QString& dir)
        : m_dir(dir)
    {
        using namespace Qt::StringLiterals;
        QDir().mkpath(record());
        const QString program = this->program();
        writeText(program, u"#!/bin/sh\nQUILLMERE_AGENT_SCRIPT='%1' QUILLMERE_AGENT_RECORD='%2' exec '%3' \"$@\"\n"_s
                               .arg(script(), record(), fixture(u"bin/scripted-agent"_s)));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, program);
        UserDefaults::standard().setValue(AgentSettings::codexPathKey, program);
    }

    QString program() const { return joined(m_dir, u"agent"); }
    QString script() const { return joined(m_dir, u"script"); }
    QString record() const { return joined(m_dir, u"record"); }
    QString call(int n) const { return record() + u'/' + QString::number(n); }

    // The steps of every call, or of call `n` only.
    void steps(const QStringList& lines, int n = 0) const
    {
        writeText(n ? script() + u'.' + QString::number(n) : script(), lines.join(u'\n') + u'\n');
    }

    int calls() const { return int(QDir(record()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

    QStringList args(int n) const
    {
        QStringList list = readText(joined(call(n), u"args")).split(QChar(0));
        list.removeLast();
        return list;
    }

    QMap<QString, QString> env(int n) const
    {
        QMap<QString, QString> map;
        for (const QString& entry : readText(joined(call(n), u"env")).split(QChar(0), Qt::SkipEmptyParts))
            map.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        return map;
    }

    QString cwd(int n) const { return readText(joined(call(n), u"cwd")).trimmed(); }
    QString stdinOf(int n) const { return readText(joined(call(n), u"stdin")).trimmed(); }
    bool ownGroup(int n) const { return readText(joined(call(n), u"group")).trimmed() == u"own"; }

    // Waits until call `n` reached its "wait" step.
    bool waiting(int n, int ms = EventWait::defaultTimeoutMs) const
    {
        return QTest::qWaitFor([&] { return QFile::exists(joined(call(n), u"waiting")); }, ms);
    }
    // Lets call `n` go on from its "wait" step.
    void release(int n) const { writeText(joined(call(n), u"go"), {}); }

private:
    static QString joined(QString folder, QStringView name)
    {
        folder.append(u'/');
        folder.append(name);
        return folder;
    }

    QString m_dir;
};

// The login environment of the tests: fixed, so that no login shell runs.
inline void presetLoginEnvironment()
{
    using namespace Qt::StringLiterals;
    LoginEnvironment::reset(Environment{
        {u"PATH"_s, u"/usr/bin:/bin"_s},
        {u"HOME"_s, QDir::homePath()},
        {u"ANTHROPIC_API_KEY"_s, u"made-up"_s},
    });
}

inline QStringList kinds(const QList<ChatItem>& items)
{
    QStringList list;
    for (const ChatItem& i : items)
        list << rawValue(i.kind);
    return list;
}

inline QStringList texts(const QList<ChatItem>& items)
{
    QStringList list;
    for (const ChatItem& i : items)
        list << i.text;
    return list;
}

} // namespace TurnFixture
