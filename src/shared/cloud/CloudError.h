#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The failure of a cloud operation. Its message is the sentence the user sees, unchanged:
// one of the client's own, the service's text, or the network's description of a failed
// connection.
class CloudError : public std::exception {
public:
    explicit CloudError(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // The sentence to show for any failure of a cloud operation: a CloudError's own, else a
    // generic one (anything else is a fault of ours, and is logged).
    static QString sentenceOf(std::exception_ptr failure);

private:
    QString m_message;
    QByteArray m_utf8;
};
