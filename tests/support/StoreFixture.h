#pragma once

// The store's files for tests: a fresh support folder, state.json written from records,
// and small records to write. Every store a test makes reads them at construction.

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"
#include "shared/models/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

namespace StoreFixture {

inline QString statePath()
{
    using namespace Qt::StringLiterals;
    return QDir(AppStore::supportDir()).filePath(u"state.json"_s);
}

// A fresh support folder and no remembered selection.
inline void reset()
{
    using namespace Qt::StringLiterals;
    QDir(AppStore::supportDir()).removeRecursively();
    AppStore::supportDir();
    UserDefaults::standard().remove(u"lastSelection"_s);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline void writeState(const QList<Repo>& repos, const QList<Workspace>& workspaces)
{
    using namespace Qt::StringLiterals;
    QJsonObject o{{u"repos"_s, JsonCoding::writeList(repos)}, {u"workspaces"_s, JsonCoding::writeList(workspaces)}};
    writeFile(statePath(), JsonCoding::encode(o));
}

inline Repo repo(const QString& name)
{
    using namespace Qt::StringLiterals;
    Repo r;
    r.name = name;
    r.path = u"/src/"_s + name;
    r.defaultBranch = u"main"_s;
    return r;
}

inline Workspace workspace(const Repo& r, const QString& name, double createdAt)
{
    using namespace Qt::StringLiterals;
    Workspace w;
    w.repoID = r.id;
    w.name = name;
    w.branch = u"quillmere/"_s + name;
    w.baseBranch = u"main"_s;
    w.path = u"/ws/"_s + name;
    w.createdAt = createdAt;
    return w;
}

// Files in the support folder whose names begin with `prefix`.
inline QStringList filesStartingWith(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({prefix + u'*'}, QDir::Files, QDir::Name);
}

} // namespace StoreFixture
