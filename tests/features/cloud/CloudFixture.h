#pragma once

#include "FakeCloud.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudStore.h"
#include "shared/cloud/Keychain.h"
#include "shared/cloud/MCPClient.h"
#include "shared/components/AlertBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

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

// A cloud account against the fake service: signed in with the token the fake takes and
// an expiry far ahead, or signed out with no token at all.
class Account {
public:
    explicit Account(bool signedIn = true)
        : m_seeded(seed(signedIn))
        , defaults(m_dir.filePath(QString::fromLatin1("Quillmere.conf")))
        , auth(defaults, [] { return 1000.0; })
        , client(auth)
        , cloud(auth, client)
    {
        using namespace Qt::StringLiterals;
        defaults.setValue(CloudAuth::storedName(u"cloudTokenExpiry"_s, CloudConfig::origin()), 1.0e9);
    }

    static void signInAgain() { seed(true); }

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

    QTemporaryDir m_dir;
    bool m_seeded;

public:
    UserDefaults defaults;
    CloudAuth auth;
    MCPClient client;
    CloudStore cloud;
};

// The alert open over the widget's window, if any.
inline AlertBox* openAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        for (AlertBox* box : w->findChildren<AlertBox*>()) {
            if (box->isVisible())
                return box;
        }
        if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace CloudFixture
