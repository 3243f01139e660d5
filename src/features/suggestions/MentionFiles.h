#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The worktree's file list as "@" mentions search it. Built once when the list arrives
// (lowercased forms, where each file name begins, character counts), so that ranking it
// on every keystroke allocates nothing per path.
class MentionFiles {
public:
    MentionFiles() = default;
    explicit MentionFiles(QStringList paths);

    const QStringList& paths() const { return m_paths; }
    qsizetype size() const { return m_paths.size(); }
    bool isEmpty() const { return m_paths.isEmpty(); }

    // The positions in paths() of the best `limit` paths for a lowercased query, best
    // first. A path is kept when its lowercased whole path contains the query (an empty
    // query keeps every path); kept paths whose lowercased file name begins with the query
    // come first, then fewer characters first, then list order.
    QList<qsizetype> rank(QStringView loweredQuery, qsizetype limit) const;

    // The last path component, and the path without it ("" at the top of the worktree).
    // A trailing "/" (git's mark for an untracked nested repository) is not a component.
    static QStringView fileName(QStringView path);
    static QStringView folder(QStringView path);

private:
    struct Entry {
        QString lowered;
        qsizetype nameStart = 0;
        qsizetype nameLength = 0;
        qsizetype characters = 0;
    };

    QStringList m_paths;
    QList<Entry> m_entries;
};
