#pragma once

// A store over one workspace whose folder is a real git repository on a branch of its
// own ("work") off "main", for the views of the Changes tab.

#include "EventWait.h"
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
    using namespace Qt::StringLiterals;
    StoreFixture::reset();
    GitFixture::configureHome();
    TurnFixture::presetLoginEnvironment();
    UserDefaults::standard().remove(ChangesView::splitDiffKey());
    Setup s;
    s.dir = std::make_unique<QTemporaryDir>();
    const QString repoPath = GitFixture::makeRepo(s.dir->path(), files);
    GitFixture::must(repoPath, {u"checkout"_s, u"-q"_s, u"-b"_s,
                                u"work"_s});
    s.repo = StoreFixture::repo(u"repo"_s);
    s.repo.path = repoPath;
    s.workspace = StoreFixture::workspace(s.repo, u"work"_s, 1);
    s.workspace.branch = u"work"_s;
    s.workspace.path = repoPath;
    StoreFixture::writeState({s.repo}, {s.workspace});
    s.store = std::make_unique<AppStore>();
    return s;
}

// Changes of every kind against main: a file added in a commit of "work", a modified
// file left uncommitted, an untracked file, a deleted file and a renamed one.
inline Setup makeEveryKind()
{
    using namespace Qt::StringLiterals;
    Setup s = make({{u"old.txt"_s, "one\ntwo\n"},
                    {u"lib/a.txt"_s, "alpha\nbeta\ngamma\ndelta\n"}});
    s.write(u"src/committed.txt"_s, "c1\nc2\n");
    GitFixture::commitAll(s.workspace.path, u"work"_s);
    s.write(u"README.md"_s, "hello\nworld\n");
    s.write(u"notes/new.md"_s, "n1\nn2\nn3\n");
    s.remove(u"old.txt"_s);
    s.git({u"mv"_s, u"lib/a.txt"_s, u"lib/b.txt"_s});
    return s;
}

// Waits for the view's reload under way (or the next one) to end.
inline bool reloaded(ChangesView& view, int ms = EventWait::defaultTimeoutMs)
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
