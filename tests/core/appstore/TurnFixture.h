/*
 * Gives turn tests real git repositories and a fake agent program that they control through files.
 * An Agent installs its wrapper in the settings of both agents; the test then writes the steps,
 * starts a turn through the store, and reads back what each call received from that call's
 * numbered folder. Marker files let a test hold a call at a known point and let it go on. The
 * Agent has to exist before the turn starts, since its constructor writes the program and the
 * settings.
 */
#pragma once

#include "StoreFixture.h"

#include "core/agents/AgentSettings.h"
#include "core/shell/LoginEnvironment.h"
#include "platform/ApplicationActivity.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The store of StoreFixture with the turn's own operations opened up as well.
class TurnStore : public TestStore {
public:
    using TestStore::TestStore;
    using AppStore::append;
    using AppStore::update;
};

namespace TurnFixture {

inline QString fixture(const QString& relative)
{
    // The macro must expand to a string literal, because it is joined to the slash at compile
    // time.
    return QStringLiteral(QUILLMERE_FIXTURES "/") + relative;
}

// Runs git in `dir` and fails the test when it fails.
inline QString git(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("git"), args);
    // waitForFinished is also false when git could not be started, so this covers a missing
    // program, a run over 30 seconds, a crash and a nonzero exit. Each logs git's error output and
    // returns an empty string.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    // qFatal ends the process, so callers need no result to check; a QVERIFY here would return
    // from this helper alone.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
}

// A file that cannot be opened reads as empty text, so the accessors of Agent give empty or false
// results for a call that left no record.
inline QString readText(const QString& path)
{
    return QString::fromUtf8(StoreFixture::readAll(path));
}

// A repository with one commit of "a.txt".
inline void makeRepo(const QString& dir)
{
    QDir().mkpath(dir);
    git(dir, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    // The identity is stored in the repository itself, so the commit below works on a machine
    // without a global git identity. It has to follow init, which creates that configuration.
    git(dir, {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("t@example.invalid")});
    git(dir, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("T")});
    writeText(dir + QStringLiteral("/a.txt"), QStringLiteral("one\n"));
    git(dir, {QStringLiteral("add"), QStringLiteral("-A")});
    git(dir, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
}

// A scripted agent (tests/fixtures/bin/scripted-agent) set up as both agents' program:
// a wrapper in `dir` that points it at the script and record folder there.
class Agent {
public:
    explicit Agent(const QString& dir)
        : m_dir(dir)
    {
        // Also creates `dir` itself, which must exist before the wrapper is written into it.
        QDir().mkpath(record());
        const QString program = this->program();
        // The paths stand in single quotes in the shell script, so `dir` must not contain one.
        // With exec the agent takes over the shell's process, so a signal sent to the started
        // process reaches the agent directly.
        writeText(program, QStringLiteral("#!/bin/sh\nQUILLMERE_AGENT_SCRIPT='%1' QUILLMERE_AGENT_RECORD='%2' "
                                          "exec '%3' \"$@\"\n")
                               .arg(script(), record(), fixture(QStringLiteral("bin/scripted-agent"))));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both agents share one program, and with it the script and the call numbers.
        UserDefaults::standard().setValue(AgentSettings::claudePathKey, program);
        UserDefaults::standard().setValue(AgentSettings::codexPathKey, program);
    }

    QString program() const { return m_dir + QStringLiteral("/agent"); }
    QString script() const { return m_dir + QStringLiteral("/script"); }
    QString record() const { return m_dir + QStringLiteral("/record"); }
    QString call(int n) const { return record() + QLatin1Char('/') + QString::number(n); }

    // The steps of every call, or of call `n` only.
    void steps(const QStringList& lines, int n = 0) const
    {
        // Call 2 has its steps in "script.2", while 0 stands for the common "script" and so cannot
        // name a call.
        writeText(n ? script() + QLatin1Char('.') + QString::number(n) : script(), lines.join(u'\n') + u'\n');
    }

    // Counts the folders in the record folder, one for each call.
    int calls() const { return int(QDir(record()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

    QStringList args(int n) const
    {
        // Each argument ends in a NUL, so "a\0b\0" splits into a, b and an empty tail, which is
        // dropped. Skipping empty parts instead would lose arguments that are really empty. A
        // missing file gives an empty list.
        QStringList list = readText(call(n) + QStringLiteral("/args")).split(QChar(0));
        list.removeLast();
        return list;
    }

    QMap<QString, QString> env(int n) const
    {
        QMap<QString, QString> map;
        // Only the first equals sign separates: "A=b=c" becomes A with the value "b=c". The NUL
        // separators keep values with line breaks whole.
        for (const QString& entry : readText(call(n) + QStringLiteral("/env")).split(QChar(0), Qt::SkipEmptyParts))
            map.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        return map;
    }

    QString cwd(int n) const { return readText(call(n) + QStringLiteral("/cwd")).trimmed(); }
    QString stdinOf(int n) const { return readText(call(n) + QStringLiteral("/stdin")).trimmed(); }
    bool ownGroup(int n) const { return readText(call(n) + QStringLiteral("/group")).trimmed() == u"own"; }

    // Waits until call `n` reached its "wait" step.
    bool waiting(int n, int ms = 20000) const
    {
        // qWaitFor keeps the event loop running, so the store can go on handling its process
        // meanwhile. It returns false on timeout, which the caller has to check.
        return QTest::qWaitFor([&] { return QFile::exists(call(n) + QStringLiteral("/waiting")); }, ms);
    }
    // Lets call `n` go on from its "wait" step.
    void release(int n) const { writeText(call(n) + QStringLiteral("/go"), {}); }

private:
    QString m_dir;
};

// The login environment of the tests: fixed, so that no login shell runs.
inline void presetLoginEnvironment()
{
    LoginEnvironment::reset(LoginEnvironment::Environment{
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
        {QStringLiteral("HOME"), QDir::homePath()},
        {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("made-up")},
    });
}

// One entry for each item in the order given, so a single comparison checks number, order and
// kind, and index i means the same item as in texts().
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
