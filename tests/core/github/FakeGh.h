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

    QString link() const
    {
        using namespace Qt::StringLiterals;
        return m_bin + u"/gh"_s;
    }

    void install()
    {
        using namespace Qt::StringLiterals;
        if (!QFileInfo::exists(link()))
            QFile::link(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/bin/gh"_s, link());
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
        using namespace Qt::StringLiterals;
        QByteArray outBytes = out.toUtf8();
        QFile fixture(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/gh/"_s + out);
        if (!out.isEmpty() && fixture.open(QIODevice::ReadOnly))
            outBytes = fixture.readAll();
        write(key + u".out"_s, outBytes);
        write(key + u".err"_s, err);
        write(key + u".status"_s, QByteArray::number(status) + '\n');
    }
    void replyError(const QString& key, const QString& errFixture, int status)
    {
        using namespace Qt::StringLiterals;
        QFile fixture(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/gh/"_s + errFixture);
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
        using namespace Qt::StringLiterals;
        const QString root = TestIsolation::root();
        m_replies = root + u"/gh-replies"_s;
        m_log = root + u"/gh-calls.log"_s;
        m_bin = root + u"/gh-bin"_s;
        QDir().mkpath(m_bin);
        QDir().mkpath(root + u"/repo"_s);
        m_folder = QDir(root + u"/repo"_s).canonicalPath();
        Environment env = Environment::systemEnvironment();
        // Nothing but the fake on the search path: a gh installed on the machine stays out of reach.
        env.insert(u"PATH"_s, m_bin);
        env.insert(u"QUILLMERE_FAKE_GH_REPLIES"_s, m_replies);
        env.insert(u"QUILLMERE_FAKE_GH_LOG"_s, m_log);
        LoginEnvironment::reset(env);
        install();
        reset();
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_replies + u'/' + name);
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
    using namespace Qt::StringLiterals;
    return s ? QTest::toString(u"\""_s + *s + u"\""_s) : qstrdup("none");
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
