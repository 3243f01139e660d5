#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// An editor application that can open a worktree, known by the command it installs.
struct Editor {
    // The title of its entry in the "Open In" menu, and its identity there.
    QString name;
    // The commands that start it, the preferred first.
    QStringList commands;
    // The command's full path on the login PATH; empty for an editor not looked up.
    QString program{};

    // Every editor the application knows, in menu order.
    static const QList<Editor>& known();
    // The known editors whose command is on the login PATH, in menu order, each once with
    // the first match. Looked up afresh on each call, at once: a menu calls it as it is built.
    static QList<Editor> installed();

    // Opens `folder` in the editor; false when it could not be started.
    bool open(const QString& folder) const;

    bool operator==(const Editor&) const = default;
};
