/*
 * Looks up a fixed list of editors on the login PATH and starts a found one on a folder. Only the
 * copies that installed() returns carry the program path that open() needs.
 */
#include "features/commands/Editor.h"

#include "core/shell/Shell.h"
#include "platform/Launcher.h"

using namespace Qt::StringLiterals;

const QList<Editor>& Editor::known()
{
    static const QList<Editor> editors{
        {u"Cursor"_s, {u"cursor"_s}},
        {u"Visual Studio Code"_s, {u"code"_s}},
        // Distributions that have another "zed" install the editor as "zeditor".
        {u"Zed"_s, {u"zed"_s, u"zeditor"_s}},
        {u"Windsurf"_s, {u"windsurf"_s}},
    };
    return editors;
}

QList<Editor> Editor::installed()
{
    QList<Editor> found;
    for (const Editor& editor : known()) {
        for (const QString& command : editor.commands) {
            if (const std::optional<QString> path = Shell::whichNow(command)) {
                // The shared list is const, so the path goes into a copy.
                Editor located = editor;
                located.program = *path;
                found.append(located);
                break;
            }
        }
    }
    return found;
}

bool Editor::open(const QString& folder) const
{
    // An entry taken straight from known() has no program and gives false without reaching the
    // launcher.
    return !program.isEmpty() && Launcher::shared().openFolderInEditor(program, folder);
}
