#pragma once

#include <QString>
#include <QStringList>

// Reading git's textual output.
namespace GitText {

// A list of arguments built without an initializer list: GCC 12 cannot keep one alive
// across a co_await in the same expression.
inline QString arg(const char* text) { return QString::fromUtf8(text); }
inline QString arg(QString text) { return text; }
template <typename... Parts>
QStringList args(Parts&&... parts)
{
    QStringList list;
    list.reserve(sizeof...(parts));
    (list.append(arg(std::forward<Parts>(parts))), ...);
    return list;
}

// The trimmed text split at line feeds, empty pieces dropped.
QStringList outputLines(const QString& text);

// The fields of "-z" output, split at NUL; the empty piece after the last NUL is dropped.
QStringList nulFields(const QString& text);

} // namespace GitText
