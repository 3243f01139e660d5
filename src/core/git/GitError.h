#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The failure of a git or gh command (or of a step of one of their operations). Its
// message is what the user sees, unchanged.
class GitError : public std::exception {
public:
    explicit GitError(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
