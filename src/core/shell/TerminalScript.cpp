/*
 * Turns a command into a shell script on disk that a terminal window can run. write() takes the
 * directory from folder(), derives the file name from the title, fills the file with what text()
 * returns and then makes it executable. Each failing step is logged and gives nullopt, so a
 * returned path names a script that was both committed and marked executable.
 */
#include "core/shell/TerminalScript.h"

#include "core/shell/LoginEnvironment.h"
#include "core/shell/ShellLog.h"
#include "platform/RuntimeFolder.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace TerminalScript {

std::optional<QString> folder()
{
    return RuntimeFolder::path();
}

QString text(const QString& command, const QString& title, const QString& shell)
{
    QString script;
    script += u"#!"_s + shell + u" -l\n"_s;
    script += u"clear\n"_s;
    script += u"echo \"Quillmere: "_s + title + u"\"\n"_s;
    script += u"echo\n"_s;
    script += command + u'\n';
    script += u"echo\n"_s;
    script += u"echo \"You can close this window.\"\n"_s;
    // Terminal emulators close their window when the script ends; an interactive shell
    // keeps the output readable until the user closes it.
    script += u"exec "_s + shell + u'\n';
    return script;
}

std::optional<QString> write(const QString& command, const QString& title)
{
    const auto dir = folder();
    if (!dir) {
        qCWarning(lcShell) << "No private folder for terminal scripts";
        return std::nullopt;
    }
    // A title "Sign in/out" becomes "Sign-in-out.command"; a slash left in place would name a
    // subfolder.
    QString name = title;
    name.replace(u' ', u'-');
    name.replace(u'/', u'-');
    const QString path = *dir + u'/' + name + u".command"_s;

    // QSaveFile writes to a temporary file that commit() renames over the target, so an earlier
    // script stays whole until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcShell) << "Could not write" << path << file.errorString();
        return std::nullopt;
    }
    file.write(text(command, title, LoginEnvironment::loginShell()).toUtf8());
    if (!file.commit()) {
        qCWarning(lcShell) << "Could not write" << path << file.errorString();
        return std::nullopt;
    }
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        // Saved first, since logging may change errno.
        const int error = errno;
        qCWarning(lcShell) << "Could not make" << path << "executable:" << std::strerror(error);
        return std::nullopt;
    }
    return path;
}

} // namespace TerminalScript
