#pragma once

#include "platform/Launcher.h"
#include "shared/cloud/CloudAuth.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>

// Plays the browser for a sign-in: GETs the authorization address, takes the service's
// redirect without following it, and hands its address to the sign-in, as the desktop
// would. Installed as the shared launcher for its lifetime.
class SignInBrowser : public Launcher {
public:
    explicit SignInBrowser(CloudAuth*& auth) : m_auth(auth), m_previous(&Launcher::shared())
    {
        Launcher::setShared(this);
    }
    ~SignInBrowser() override { Launcher::setShared(m_previous); }

    QStringList opened;
    // Off: the user has not finished in the browser yet; complete() does it later.
    bool follows = true;

    void complete(const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            if (m_auth)
                m_auth->handleRedirect(QUrl::fromEncoded(reply->rawHeader("Location")));
        });
    }

protected:
    bool launch(const QString& program, const QStringList& arguments) override
    {
        if (program != QStringView(u"xdg-open") || arguments.size() != 1)
            return false;
        opened.append(arguments.first());
        if (follows)
            complete(QUrl::fromEncoded(arguments.first().toLatin1()));
        return true;
    }
    bool launchIn(const QString&, const QStringList&, const QString&) override { return false; }

private:
    CloudAuth*& m_auth;
    Launcher* m_previous;
    QNetworkAccessManager m_network;
};
