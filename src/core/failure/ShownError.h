#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure whose message is a sentence for a person, shown unchanged: the failure of a git
// or gh command (GitError) or of a cloud operation (CloudError). what() gives the same text.
class ShownError : public std::exception {
public:
    explicit ShownError(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
