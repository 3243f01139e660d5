#pragma once

#include "shared/cloud/CloudAccount.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QList>

#include <optional>
#include <stdexcept>

// An account whose tool calls take scripted answers: each call takes the next answer,
// optionally held back until release() is called, and records its name and arguments.
class FakeCloudAccount : public CloudAccount {
    Q_OBJECT
public:
    struct Answer {
        // The result's text, or none for a failed call.
        std::optional<QString> text;
        bool held = false;
    };
    struct Call {
        QString name;
        QJsonObject arguments;
    };

    QList<Answer> answers;
    QList<Call> calls;
    int signIns = 0;
    int signOuts = 0;

    bool signedIn() const override { return m_signedIn; }
    void setSignedIn(bool on)
    {
        if (on == m_signedIn)
            return;
        m_signedIn = on;
        emit signedInChanged();
    }

    QCoro::Task<> signIn() override
    {
        ++signIns;
        co_return;
    }
    void signOut() override
    {
        ++signOuts;
        setSignedIn(false);
    }

    QCoro::Task<QString> callTool(QString name, QJsonObject arguments) override
    {
        calls.append({name, arguments});
        const Answer answer = answers.isEmpty() ? Answer{} : answers.takeFirst();
        if (answer.held)
            co_await qCoro(this, &FakeCloudAccount::released);
        if (!answer.text)
            throw std::runtime_error("the service refused the call");
        co_return *answer.text;
    }

    void release() { emit released(); }

signals:
    void released();

private:
    bool m_signedIn = false;
};
