#pragma once

#include "FakeCloud.h"

#include "shared/cloud/CloudTokenSource.h"
#include "shared/cloud/MCPClient.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

// The fake service on loopback and a client of its own for the project sheets. The
// client's address is fixed once per process, so start() belongs in initTestCase.
class SheetCloud {
    class Tokens : public CloudTokenSource {
    public:
        QCoro::Task<QString> accessToken() override
        {
            using namespace Qt::StringLiterals;
            co_return u"token-1"_s;
        }
        void tokenRejected(const QString&) override {}
    };
    Tokens m_tokens;

public:
    FakeCloud fake;
    std::unique_ptr<MCPClient> client;

    bool start()
    {
        if (!fake.start())
            return false;
        qputenv("QUILLMERE_CLOUD_HOST", fake.origin().toEncoded());
        client = std::make_unique<MCPClient>(m_tokens);
        return true;
    }

    // A fresh service and session for each test.
    void reset()
    {
        fake.reset();
        client->resetSession();
    }

    // The arguments of each call of `tool` the service answered from its model, in order.
    QList<QJsonObject> calls(const QString& tool)
    {
        QList<QJsonObject> out;
        for (const auto& [name, arguments] : fake.model().calls) {
            if (name == tool)
                out.append(arguments);
        }
        return out;
    }
    qsizetype callCount(const QString& tool) { return calls(tool).size(); }

    // A tool result object with one text item and, unless undefined, the structured content
    // (also one that is no object, as a broken service might send).
    static QJsonObject result(const QString& text, const QJsonValue& structured = QJsonValue::Undefined)
    {
        using namespace Qt::StringLiterals;
        QJsonObject item;
        item.insert(u"type"_s, u"text"_s);
        item.insert(u"text"_s, text);
        QJsonObject out;
        out.insert(u"content"_s, QJsonArray{item});
        if (!structured.isUndefined())
            out.insert(u"structuredContent"_s, structured);
        return out;
    }
    static QJsonObject failure(const QString& text)
    {
        using namespace Qt::StringLiterals;
        QJsonObject out = result(text);
        out.insert(u"isError"_s, true);
        return out;
    }
    // A structured result holding `value` under `key`.
    static QJsonObject under(const QString& key, const QJsonValue& value)
    {
        QJsonObject out;
        out.insert(key, value);
        return out;
    }

};
