#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

class QProcessEnvironment;

// The whole environment of a child process: names and values, with nothing inherited
// behind them. The one value that travels from the login shell to every child, and the one
// place where a program is looked for on a PATH.
//
// Values may hold keys and tokens: a log may name a variable, never show its value.
class Environment {
public:
    Environment() = default;
    Environment(std::initializer_list<std::pair<QString, QString>> variables);

    // The application's own environment.
    static Environment systemEnvironment();

    bool isEmpty() const { return m_variables.isEmpty(); }
    bool contains(const QString& name) const { return m_variables.contains(name); }
    // The value, or `fallback` when the variable is unset (a variable set to "" gives "").
    QString value(const QString& name, const QString& fallback = QString()) const;
    void insert(const QString& name, const QString& value);
    void remove(const QString& name);
    // In the order of their names.
    QStringList names() const { return m_variables.keys(); }

    // The folders of PATH in order, without empty entries; empty when PATH is unset or empty.
    QStringList searchPath() const;

    // The program `name` would start: the first folder of the search path that holds an
    // executable file of that name, as a clean absolute path. A name holding "/" is a path,
    // not searched: itself when it is absolute and an executable file. None for an empty
    // name, and when PATH is unset or empty (the application's own PATH never stands in).
    std::optional<QString> which(const QString& name) const;

    // A regular file (after symbolic links) that this user may execute.
    static bool isExecutableFile(const QString& path);

    QProcessEnvironment toProcessEnvironment() const;

    bool operator==(const Environment&) const = default;

private:
    QMap<QString, QString> m_variables;
};
