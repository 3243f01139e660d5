#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class AppStore;

// Hands every URL the desktop opens in the application to the part that takes it: the
// cloud sign-in's redirect (the bundle identifier's scheme) to the sign-in, everything
// else to AppStore::handle(), which acts on its own scheme and ignores the rest.
class LinkRouter {
public:
    using SignInHandler = std::function<void(const QString& url)>;

    // Without a sign-in handler, redirects are dropped.
    explicit LinkRouter(AppStore& store, SignInHandler signIn = {});

    void route(const QString& url) const;
    void route(const QStringList& urls) const;

    // Whether the URL is the cloud sign-in's redirect. Schemes compare without regard to
    // case, as browsers may fold them.
    static bool isSignInRedirect(const QString& url);

private:
    AppStore& m_store;
    SignInHandler m_signIn;
};
