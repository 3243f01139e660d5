#pragma once

#include "FakeCloud.h"
#include "SignInBrowser.h"

#include "platform/UserDefaults.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudStore.h"
#include "shared/cloud/Keychain.h"
#include "shared/cloud/MCPClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

namespace CloudFixture {

// The one fake service of the test program: the cloud origin is read once per process.
inline FakeCloud& service()
{
    static FakeCloud* cloud = [] {
        auto* c = new FakeCloud;
        if (!c->start())
            qFatal("the fake cloud service cannot listen");
        qputenv("QUILLMERE_CLOUD_HOST", c->origin().toEncoded());
        return c;
    }();
    return *cloud;
}

// A cloud account against the fake service, with settings of its own and a clock the test
// sets: signed in with the token the fake takes and an expiry far ahead, or signed out
// with no token at all.
class Account {
public:
    explicit Account(bool signedIn = true)
        : m_seeded(seed(signedIn))
        , defaults(m_dir.filePath(QString::fromLatin1("Quillmere.conf")))
        , auth(defaults, [this] { return now; })
        , client(auth)
        , cloud(auth, client)
    {
        if (signedIn)
            setExpiry();
    }

    void signInAgain()
    {
        seed(true);
        setExpiry();
    }

    // The access token has run out and the stored refresh token is one the service no
    // longer takes: the next call refreshes, and the service refuses it.
    void expireWithARevokedRefreshToken()
    {
        using namespace Qt::StringLiterals;
        const QJsonObject registration{
            {u"client_name"_s, u"Quillmere for Mac"_s},
            {u"redirect_uris"_s, QJsonArray{CloudAuth::redirectURI()}},
            {u"grant_types"_s, QJsonArray{u"authorization_code"_s, u"refresh_token"_s}},
            {u"response_types"_s, QJsonArray{u"code"_s}},
            {u"token_endpoint_auth_method"_s, u"none"_s},
            {u"application_type"_s, u"native"_s},
            {u"scope"_s, u"openid profile email offline_access"_s},
        };
        const std::optional<FakeCloudAuth::Answer> answer = service().auth().handle(
            "POST", CloudConfig::registration(), "application/json", QJsonDocument(registration).toJson());
        const QString clientID = QJsonDocument::fromJson(answer->body).object().value(u"client_id"_s).toString();
        const QUrl origin = CloudConfig::origin();
        defaults.setValue(CloudAuth::storedName(u"cloudClientID"_s, origin), clientID);
        defaults.setValue(CloudAuth::storedName(u"cloudTokenExpiry"_s, origin), 0.0);
        Keychain::set(u"refresh-revoked"_s, CloudAuth::storedName(u"refresh_token"_s, origin));
    }

private:
    static bool seed(bool signedIn)
    {
        using namespace Qt::StringLiterals;
        service();
        const QUrl origin = CloudConfig::origin();
        Keychain::set(signedIn ? std::optional<QString>(u"token-1"_s) : std::nullopt,
                      CloudAuth::storedName(u"access_token"_s, origin));
        Keychain::set(std::nullopt, CloudAuth::storedName(u"refresh_token"_s, origin));
        return signedIn;
    }

    void setExpiry()
    {
        using namespace Qt::StringLiterals;
        defaults.setValue(CloudAuth::storedName(u"cloudTokenExpiry"_s, CloudConfig::origin()), now + 1.0e9);
    }

    QTemporaryDir m_dir;
    bool m_seeded;

public:
    // Seconds, as the sign-in reads them.
    double now = 1000.0;
    UserDefaults defaults;
    CloudAuth auth;
    MCPClient client;
    CloudStore cloud;
};

// A signed-out account at a clock far from its start, and the browser that completes its
// sign-ins; a redirect that comes back after it is gone reaches nothing.
class BrowserSession {
public:
    BrowserSession()
        : account(false)
        , m_auth(&account.auth)
        , browser(m_auth)
    {
        account.now = 1'800'000'000;
    }
    ~BrowserSession() { m_auth = nullptr; }

    Account account;

private:
    CloudAuth* m_auth;

public:
    SignInBrowser browser;
};

} // namespace CloudFixture
