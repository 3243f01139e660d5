#pragma once

#include "core/git/GitError.h"

#include <QCoroTask>
#include <QStringList>
#include <QTest>

#include <optional>

namespace QTest {
template<>
inline char* toString(const std::optional<QString>& s)
{
    using namespace Qt::StringLiterals;
    return s ? QTest::toString(u"\""_s + *s + u"\""_s) : qstrdup("none");
}
} // namespace QTest

// What a GitHub operation gave: its value, or the message of its GitError.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<QString> error;
};

template<typename T>
QCoro::Task<Outcome<T>> catching(QCoro::Task<T> task)
{
    // The value is awaited into a variable first: GCC 12 mishandles co_await inside a
    // braced initializer.
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (const GitError& e) {
        co_return Outcome<T>{std::nullopt, e.message()};
    }
    co_return Outcome<T>{std::move(value), std::nullopt};
}

inline QCoro::Task<Outcome<bool>> catching(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
        co_return Outcome<bool>{true, std::nullopt};
    } catch (const GitError& e) {
        co_return Outcome<bool>{std::nullopt, e.message()};
    }
}

// Waits for an operation in a nested event loop; a GitError comes back as its message.
template<typename T>
auto outcome(QCoro::Task<T> task)
{
    return QCoro::waitFor(catching(std::move(task)));
}
