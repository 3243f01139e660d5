#pragma once

#include <QString>

#include <optional>

class QDebug;

// How a child process ended: it exited with a code, a signal killed it, or it never
// started. Callers decide from the kind; the one number of status() is for messages.
class ProcessEnd {
public:
    enum class Kind { exited, killed, failedToStart };

    // A clean exit.
    constexpr ProcessEnd() = default;

    static constexpr ProcessEnd exited(int code) { return ProcessEnd(Kind::exited, code); }
    static constexpr ProcessEnd killed(int signal) { return ProcessEnd(Kind::killed, signal); }
    static constexpr ProcessEnd failedToStart() { return ProcessEnd(Kind::failedToStart, -1); }

    constexpr Kind kind() const { return m_kind; }

    // The exit code; none unless the child exited.
    constexpr std::optional<int> exitCode() const
    {
        return m_kind == Kind::exited ? std::optional<int>(m_number) : std::nullopt;
    }
    // The number of the signal that killed the child; none unless one did.
    constexpr std::optional<int> signal() const
    {
        return m_kind == Kind::killed ? std::optional<int>(m_number) : std::nullopt;
    }

    // Exited with code 0.
    constexpr bool succeeded() const { return m_kind == Kind::exited && m_number == 0; }

    // The exit code, the signal's number, or -1 when the child never started: the number
    // shown to the user as the child's status.
    constexpr int status() const { return m_number; }

    // "exited with code 3", "killed by signal 9", "failed to start".
    QString description() const;

    constexpr bool operator==(const ProcessEnd&) const = default;

private:
    constexpr ProcessEnd(Kind kind, int number) : m_kind(kind), m_number(number) {}

    Kind m_kind = Kind::exited;
    int m_number = 0;
};

QDebug operator<<(QDebug debug, const ProcessEnd& end);
