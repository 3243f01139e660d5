/*
 * Keeps a process's variables in a single map and answers every lookup from it alone.
 * systemEnvironment fills the map from the running application, and toProcessEnvironment copies it
 * out for a child. The program search in which goes through searchPath, so it follows this
 * object's PATH even where the application's own differs.
 */
#include "platform/Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

Environment::Environment(std::initializer_list<std::pair<QString, QString>> variables)
{
    // A name listed twice keeps its last value, since insert replaces.
    for (const auto& [name, value] : variables)
        m_variables.insert(name, value);
}

Environment Environment::systemEnvironment()
{
    Environment result;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    const QStringList keys = system.keys();
    for (const QString& name : keys)
        result.m_variables.insert(name, system.value(name));
    return result;
}

QString Environment::value(const QString& name, const QString& fallback) const
{
    return m_variables.value(name, fallback);
}

void Environment::insert(const QString& name, const QString& value) { m_variables.insert(name, value); }

void Environment::remove(const QString& name) { m_variables.remove(name); }

QStringList Environment::searchPath() const
{
    return value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
}

std::optional<QString> Environment::which(const QString& name) const
{
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains(u'/')) {
        // Relative to whatever folder the application happens to be in would be a guess.
        if (QDir::isAbsolutePath(name) && isExecutableFile(name))
            return name;
        return std::nullopt;
    }
    // A relative PATH entry is resolved against the current folder, while an absolute one passes
    // through unchanged. With PATH "bin:/usr/bin" and current folder /home/u, "git" is tried as
    // /home/u/bin/git, then as /usr/bin/git.
    const QDir current = QDir::current();
    for (const QString& folder : searchPath()) {
        const QString candidate = QDir::cleanPath(current.absoluteFilePath(folder + u'/' + name));
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool Environment::isExecutableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // isFile is needed as well: folders usually carry the execute bit too.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QProcessEnvironment Environment::toProcessEnvironment() const
{
    // Built from an empty one: nothing of the application's own environment leaks in.
    QProcessEnvironment result;
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}
