#pragma once

#include "core/git/GitError.h"
#include "core/shell/LoginEnvironment.h"
#include "TestIsolation.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <optional>

// Puts the fake gh of tests/fixtures/bin first on the login search path and scripts its
// replies. The login environment is preset, so that a real gh installed on the machine
// is never reached; the fake learns from it where its replies and its call log live.
class FakeGh {
public:
    static FakeGh& instance()
    {
        static FakeGh fake;
        return fake;
    }

    QString link() const { return m_bin + QStringLiteral("/gh"); }

    void install()
    {
        if (!QFileInfo::exists(link()))
            QFile::link(QStringLiteral(QUILLMERE_FIXTURES "/bin/gh"), link());
    }
    void uninstall() { QFile::remove(link()); }

    // Forgets every reply and every recorded call.
    void reset()
    {
        QDir(m_replies).removeRecursively();
        QDir().mkpath(m_replies);
        QFile::remove(m_log);
    }

    // The reply to the command with this key ("pr-view", "api"): standard output from
    // a fixture file of tests/fixtures/gh or, failing that, the text itself.
    void reply(const QString& key, const QString& out, int status = 0, const QByteArray& err = {})
    {
        QByteArray outBytes = out.toUtf8();
        QFile fixture(QStringLiteral(QUILLMERE_FIXTURES "/gh/") + out);
        if (!out.isEmpty() && fixture.open(QIODevice::ReadOnly))
            outBytes = fixture.readAll();
        write(key + QStringLiteral(".out"), outBytes);
        write(key + QStringLiteral(".err"), err);
        write(key + QStringLiteral(".status"), QByteArray::number(status) + '\n');
    }
    void replyError(const QString& key, const QString& errFixture, int status)
    {
        QFile fixture(QStringLiteral(QUILLMERE_FIXTURES "/gh/") + errFixture);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        reply(key, QString(), status, fixture.readAll());
    }

    // Every call so far: its working folder, then its arguments.
    QList<QStringList> calls() const
    {
        QList<QStringList> out;
        QFile log(m_log);
        if (!log.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (!line.isEmpty())
                out.append(QString::fromUtf8(line).split(QChar(0x1f)));
        }
        return out;
    }

    // The folder the commands run in.
    QString folder() const { return m_folder; }

private:
    FakeGh()
    {
        const QString root = TestIsolation::root();
        m_replies = root + QStringLiteral("/gh-replies");
        m_log = root + QStringLiteral("/gh-calls.log");
        m_bin = root + QStringLiteral("/gh-bin");
        QDir().mkpath(m_bin);
        QDir().mkpath(root + QStringLiteral("/repo"));
        m_folder = QDir(root + QStringLiteral("/repo")).canonicalPath();
        Environment env = Environment::systemEnvironment();
        // Nothing but the fake on the search path: a gh installed on the machine stays out of reach.
        env.insert(QStringLiteral("PATH"), m_bin);
        env.insert(QStringLiteral("QUILLMERE_FAKE_GH_REPLIES"), m_replies);
        env.insert(QStringLiteral("QUILLMERE_FAKE_GH_LOG"), m_log);
        LoginEnvironment::reset(env);
        install();
        reset();
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_replies + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QString m_replies;
    QString m_log;
    QString m_bin;
    QString m_folder;
};

namespace QTest {
template<>
inline char* toString(const std::optional<QString>& s)
{
    return s ? QTest::toString(QStringLiteral("\"") + *s + QStringLiteral("\"")) : qstrdup("none");
}
} // namespace QTest

// What a GitHub operation gave: its value, or the message of its GitError.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<QString> error;
};

template<typename T>
QCoro::Task<Outcome<T>> catching(QCoro::Task<T> task)
{
    // The value is awaited into a variable first: GCC 12 mishandles co_await inside a
    // braced initializer.
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (const GitError& e) {
        co_return Outcome<T>{std::nullopt, e.message()};
    }
    co_return Outcome<T>{std::move(value), std::nullopt};
}

inline QCoro::Task<Outcome<bool>> catching(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
        co_return Outcome<bool>{true, std::nullopt};
    } catch (const GitError& e) {
        co_return Outcome<bool>{std::nullopt, e.message()};
    }
}

// Waits for an operation in a nested event loop; a GitError comes back as its message.
template<typename T>
auto outcome(QCoro::Task<T> task)
{
    return QCoro::waitFor(catching(std::move(task)));
}
