#pragma once

#include "shared/cloud/CloudTokenSource.h"
#include "shared/cloud/FormEncoding.h"
#include "shared/cloud/HttpClient.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// Signs the user in to the cloud service (OAuth authorization code with PKCE in the
// browser, the app registered once as a public native client) and keeps a valid access
// token for the MCP client. Tokens live in the Keychain, the client id and the token's
// expiry in the user's settings. GUI thread only.
//
// One sign-in and one refresh run at a time: a second signIn() shares the waiting one's
// result, and callers that need a refresh while one runs wait for it, since the service
// rotates refresh tokens and refuses a second use of one.
class CloudAuth : public QObject, public CloudTokenSource {
    Q_OBJECT
public:
    // Seconds since 1970.
    using Clock = std::function<double()>;

    explicit CloudAuth(UserDefaults& defaults, Clock clock = {}, QObject* parent = nullptr);
    ~CloudAuth() override;

    // The app's one instance, over the standard settings.
    static CloudAuth& shared();

    // Runs the browser sign-in; returns once the tokens are stored. Throws CloudError.
    QCoro::Task<> signIn();
    // Ends the waiting sign-in with "Sign-in was cancelled.".
    void cancelSignIn();
    // The browser's return to "<bundle id>:/oauth/callback". False when no sign-in waits
    // for it, it is no such address, or its state is not the waiting sign-in's: it is
    // dropped (and logged, without its values) and a waiting sign-in goes on waiting.
    bool handleRedirect(const QUrl& url);
    bool signInWaiting() const { return m_pending != nullptr; }
    // The address the waiting sign-in opened in the browser; empty until it is known.
    QUrl pendingAuthorizeUrl() const;

    QCoro::Task<QString> accessToken() override;
    void tokenRejected(const QString& token) override;

    bool isSignedIn() const;
    // Forgets the tokens and their expiry; the client id stays. A token request still on
    // its way stores nothing when it answers.
    void signOut();

    // The names of the stored items. A service other than the default one gets names of
    // its own, so that its client id and tokens never meet the real service's.
    static QString storedName(const QString& name, const QUrl& origin);
    static QString redirectURI();
    static QString base64Url(const QByteArray& bytes);
    static QString randomURLSafe(int bytes);
    static QString challengeFor(const QString& verifier);
    // The authorization address with its nine items in order, values encoded for a query.
    static QUrl authorizeUrl(const QString& clientID, const QString& state, const QString& challenge);

signals:
    // The browser was sent to the authorization address; the sign-in now waits for the
    // redirect or a cancel.
    void browserOpened(const QUrl& authorizeUrl);
    void redirectArrived();
    void signInFinished();
    void refreshFinished();
    // The service refused a refresh and the tokens are gone: the user is signed out. The
    // reason is the service's own text, or a sentence of ours when it gave none.
    void refreshRefused(const QString& reason);

private:
    struct Pending;
    struct Refresh {
        bool done = false;
        std::exception_ptr failure;
    };

    QCoro::Task<> runSignIn(std::shared_ptr<Pending> pending);
    QCoro::Task<QString> clientID();
    // Throws CloudError; stores the tokens on success, and only if no sign-out came between.
    QCoro::Task<> exchange(FormEncoding::Pairs form, bool isRefresh);
    QCoro::Task<QString> refresh();
    void forgetTokens();

    QString name(const QString& base) const;

    UserDefaults& m_defaults;
    Clock m_clock;
    HttpClient m_network{this};
    std::shared_ptr<Pending> m_pending;
    std::shared_ptr<Refresh> m_refresh;
    quint64 m_generation = 0;
};
