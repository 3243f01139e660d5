#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

// The fake cloud service's sign-in side: dynamic client registration, the authorization
// endpoint (which answers with its redirect at once, as if the user had agreed) and the
// token endpoint, as strict as a careful server: codes are single-use and bound to the
// client, the redirect, the PKCE challenge and the resource; a refresh token is replaced
// by every refresh and refused when used again.
class FakeCloudAuth {
public:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QByteArray location;
    };

    // What the authorization endpoint sends back instead of a plain code.
    enum class AuthorizeOutcome { code, errorDescription, wrongState, codeWithError, errorWithoutDescription };
    // How the token endpoint answers a request it accepts.
    enum class TokenOutcome { normal, noExpiresIn, noRefreshToken, created201, unavailable503 };

    explicit FakeCloudAuth(QUrl resource = {}) : m_resource(std::move(resource)) {}

    void reset();
    void setResource(const QUrl& resource) { m_resource = resource; }

    // None for a path that is not one of the three endpoints.
    std::optional<Answer> handle(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                                 const QByteArray& body);

    bool isAccessToken(const QString& token) const { return m_accessTokens.contains(token); }
    void revokeAccessToken(const QString& token) { m_accessTokens.remove(token); }

    AuthorizeOutcome authorizeOutcome = AuthorizeOutcome::code;
    TokenOutcome tokenOutcome = TokenOutcome::normal;
    int expiresIn = 3600;
    // Replaces the registration's reply when set (e.g. one without a client id).
    std::optional<Answer> registrationReply;

    int registrations() const { return m_clients.size(); }
    int tokenRequests() const { return m_tokenRequests; }

    // The strict form decoding: none for a malformed body or a repeated key.
    static std::optional<QHash<QString, QString>> decodeForm(const QByteArray& body);

private:
    struct Client {
        QStringList redirectURIs;
    };
    struct Grant {
        QString clientID, redirectURI, challenge, resource;
    };

    Answer registration(const QByteArray& body);
    Answer authorize(const QUrlQuery& query);
    Answer token(const QByteArray& contentType, const QByteArray& body);
    Answer issue(const QString& clientID);
    static Answer oauthError(int status, const QString& error, const QString& description);

    QUrl m_resource;
    QHash<QString, Client> m_clients;
    QHash<QString, Grant> m_codes;
    QHash<QString, QString> m_refreshTokens; // token -> client id
    QSet<QString> m_accessTokens;
    int m_counter = 0;
    int m_tokenRequests = 0;
};
