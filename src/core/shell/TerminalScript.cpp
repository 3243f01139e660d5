#include "core/shell/TerminalScript.h"

#include "core/shell/LoginEnvironment.h"
#include "platform/RuntimeFolder.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace TerminalScript {

std::optional<QString> folder()
{
    return RuntimeFolder::path();
}

QString text(const QString& command, const QString& title, const QString& shell)
{
    QString script;
    script += QStringLiteral("#!") + shell + QStringLiteral(" -l\n");
    script += QStringLiteral("clear\n");
    script += QStringLiteral("echo \"Quillmere: ") + title + QStringLiteral("\"\n");
    script += QStringLiteral("echo\n");
    script += command + u'\n';
    script += QStringLiteral("echo\n");
    script += QStringLiteral("echo \"You can close this window.\"\n");
    // Terminal emulators close their window when the script ends; an interactive shell
    // keeps the output readable until the user closes it.
    script += QStringLiteral("exec ") + shell + u'\n';
    return script;
}

std::optional<QString> write(const QString& command, const QString& title)
{
    const auto dir = folder();
    if (!dir)
        return std::nullopt;
    QString name = title;
    name.replace(u' ', u'-');
    name.replace(u'/', u'-');
    const QString path = *dir + u'/' + name + QStringLiteral(".command");

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(text(command, title, LoginEnvironment::loginShell()).toUtf8());
    if (!file.commit())
        return std::nullopt;
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        return std::nullopt;
    return path;
}

} // namespace TerminalScript
