#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

// Programs that stand in for claude and codex: each replays one recording (a path without
// extension, see tests/fixtures/bin/fake-agent), appends its arguments to `log` and writes
// the environment it was given to `envFile`.
inline QString writeFakeAgent(const QString& path, const QString& kind, const QString& recording,
                              const QString& log, const QString& envFile)
{
    using namespace Qt::StringLiterals;
    auto quoted = [](QString s) { return u"'"_s + s.replace(u"'"_s, u"'\\''"_s) + u"'"_s; };
    const QString var = kind == u"claude"_s ? u"QUILLMERE_FAKE_CLAUDE"_s : u"QUILLMERE_FAKE_CODEX"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(u"#!/bin/sh\n%1=%2 QUILLMERE_FAKE_AGENT_LOG=%3 QUILLMERE_FAKE_AGENT_ENV=%4 "
               u"exec %5 \"$@\"\n"_s.arg(var, quoted(recording), quoted(log), quoted(envFile),
                                          quoted(u"" QUILLMERE_FIXTURES "/bin/"_s + kind))
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A recording made up in a test: the three files of one base name.
inline QString writeRecording(const QString& base, const QByteArray& out, const QByteArray& err, int status)
{
    for (const auto& [ext, data] : {std::pair{".stdout", out}, std::pair{".stderr", err},
                                    std::pair{".status", QByteArray::number(status) + "\n"}}) {
        QFile f(base + QLatin1StringView(ext));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(base));
        f.write(data);
    }
    return base;
}

// The calls a fake agent logged: each the program's name followed by its arguments.
inline QList<QStringList> loggedCalls(const QString& log)
{
    QFile f(log);
    QList<QStringList> calls;
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        calls << line.split(QChar(0x1f));
    return calls;
}

inline QStringList loggedEnvironment(const QString& envFile)
{
    QFile f(envFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
