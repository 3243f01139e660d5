#pragma once

#include "RepoFixture.h"
#include "TestIsolation.h"

#include "core/shell/LoginEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A store that does not probe the agents by itself.
class SheetStore : public AppStore {
public:
    SheetStore() { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); }
};

// A login search path holding git and, when asked, the fake gh with its replies; nothing
// else, so a gh installed on the machine is never reached.
class GhPath {
public:
    explicit GhPath(bool withGh)
    {
        using namespace Qt::StringLiterals;
        const QString bin = m_dir.filePath(u"bin"_s);
        QDir().mkpath(bin);
        QDir().mkpath(replies());
        QFile::link(u"/usr/bin/git"_s, bin + u"/git"_s);
        if (withGh)
            QFile::link(u"" QUILLMERE_FIXTURES "/bin/gh"_s, bin + u"/gh"_s);
        Environment env = Environment::systemEnvironment();
        env.insert(u"PATH"_s, bin);
        env.insert(u"QUILLMERE_FAKE_GH_REPLIES"_s, replies());
        LoginEnvironment::reset(env);
    }
    ~GhPath() { LoginEnvironment::reset(); }

    QString replies() const
    {
        using namespace Qt::StringLiterals;
        return m_dir.filePath(u"replies"_s);
    }

    // The reply to "<group>-<command>": standard output (a fixture file of tests/fixtures/gh
    // when one has that name), standard error, status, and a delay in seconds.
    void reply(const QString& key, const QString& out, int status = 0, const QByteArray& err = {}, double delay = 0)
    {
        using namespace Qt::StringLiterals;
        QByteArray bytes = out.toUtf8();
        QFile fixture(u"" QUILLMERE_FIXTURES "/gh/"_s + out);
        if (!out.isEmpty() && fixture.open(QIODevice::ReadOnly))
            bytes = fixture.readAll();
        write(key + u".out"_s, bytes);
        write(key + u".err"_s, err);
        write(key + u".status"_s, QByteArray::number(status) + '\n');
        if (delay > 0)
            write(key + u".delay"_s, QByteArray::number(delay) + '\n');
    }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(replies() + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
};
