#pragma once

// A store over one workspace whose folder is a real git repository on a branch of its
// own ("work") off "main", for the views of the Changes tab.

#include "GitFixture.h"
#include "TurnFixture.h"

#include "features/changes/ChangesView.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace ChangesFixture {

struct Setup {
    std::unique_ptr<QTemporaryDir> dir;
    Repo repo;
    Workspace workspace;
    std::unique_ptr<AppStore> store;

    QString path(const QString& relative) const { return workspace.path + u'/' + relative; }
    void write(const QString& relative, const QByteArray& content) const { GitFixture::write(path(relative), content); }
    void remove(const QString& relative) const { QFile::remove(path(relative)); }
    QString git(const QStringList& args) const { return GitFixture::must(workspace.path, args); }
};

// `files` are committed on main; the workspace then checks out "work" from there.
inline Setup make(const QMap<QString, QByteArray>& files = {})
{
    StoreFixture::reset();
    GitFixture::configureHome();
    TurnFixture::presetLoginEnvironment();
    UserDefaults::standard().remove(ChangesView::splitDiffKey());
    Setup s;
    s.dir = std::make_unique<QTemporaryDir>();
    const QString repoPath = GitFixture::makeRepo(s.dir->path(), files);
    GitFixture::must(repoPath, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                                QStringLiteral("work")});
    s.repo = StoreFixture::repo(QStringLiteral("repo"));
    s.repo.path = repoPath;
    s.workspace = StoreFixture::workspace(s.repo, QStringLiteral("work"), 1);
    s.workspace.branch = QStringLiteral("work");
    s.workspace.path = repoPath;
    StoreFixture::writeState({s.repo}, {s.workspace});
    s.store = std::make_unique<AppStore>();
    return s;
}

// Changes of every kind against main: a file added in a commit of "work", a modified
// file left uncommitted, an untracked file, a deleted file and a renamed one.
inline Setup makeEveryKind()
{
    Setup s = make({{QStringLiteral("old.txt"), "one\ntwo\n"},
                    {QStringLiteral("lib/a.txt"), "alpha\nbeta\ngamma\ndelta\n"}});
    s.write(QStringLiteral("src/committed.txt"), "c1\nc2\n");
    GitFixture::commitAll(s.workspace.path, QStringLiteral("work"));
    s.write(QStringLiteral("README.md"), "hello\nworld\n");
    s.write(QStringLiteral("notes/new.md"), "n1\nn2\nn3\n");
    s.remove(QStringLiteral("old.txt"));
    s.git({QStringLiteral("mv"), QStringLiteral("lib/a.txt"), QStringLiteral("lib/b.txt")});
    return s;
}

// Waits for the view's reload under way (or the next one) to end.
inline bool reloaded(ChangesView& view, int ms = 20000)
{
    QSignalSpy spy(&view, &ChangesView::reloaded);
    return spy.wait(ms);
}

inline QStringList paths(const QList<FileChange>& files)
{
    QStringList out;
    for (const FileChange& f : files)
        out << f.path;
    return out;
}

} // namespace ChangesFixture
