#pragma once

// Pieces of the homes the start and quit benchmarks give the application: files written
// whole, git run to completion, and a transcript of questions and answers.

#include "core/appstore/AppStore.h"
#include "shared/models/ChatItem.h"
#include "shared/models/JsonCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QUuid>

namespace BenchHome {

inline void git(const QString& dir, const QStringList& args)
{
    using namespace Qt::StringLiterals;
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(u"git"_s, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
}

inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.commit();
}

// The workspace's transcript: questions and answers with a list and code in turn.
inline void writeTranscript(const QUuid& workspace, int count)
{
    using namespace Qt::StringLiterals;
    QList<ChatItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatItem item;
        item.kind = i % 2 ? ChatItem::Kind::assistant : ChatItem::Kind::user;
        item.text = i % 2 ? u"Here is what I found in **src/file%1.txt**:\n\n- one\n- two\n\n```\ncode\n```"_s.arg(i)
                          : u"Please look at file %1"_s.arg(i);
        items << item;
    }
    write(AppStore::transcriptPath(workspace), JsonCoding::encode(JsonCoding::writeList(items)));
}

} // namespace BenchHome
