/*
 * Answers the registration, authorization and token requests of an OAuth sign-in from tables held
 * in memory. handle() picks the endpoint by path; registration() fills m_clients, authorize()
 * stores a code in m_codes for a registered client, and token() trades that code, or a refresh
 * token, for new tokens made by issue(). A client therefore has to register, authorize and ask for
 * tokens in that order, since each step looks up what the step before it stored. One counter
 * numbers clients, codes and both kinds of token. authorizeOutcome and tokenOutcome act after a
 * request has passed its checks, whereas registrationReply takes the place of the checks.
 */
#include "FakeCloudAuth.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Padding has to go: the 32 bytes of a SHA-256 hash come to 43 characters without it and 44 with
// it, and token() compares the result as text with a challenge that authorize() accepted at 43.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isBase64Url(const QString& text, qsizetype length)
{
    static const QRegularExpression alphabet(u"^[A-Za-z0-9_-]*$"_s);
    return text.size() == length && alphabet.match(text).hasMatch();
}

// Compares without regard to order, by sorting both sides, but a repeated entry still counts:
// ["code", "code"] does not equal {"code"}. A value that is no array, or holds something other
// than strings, is unequal rather than an error.
bool sameStrings(const QJsonValue& value, const QStringList& expected)
{
    if (!value.isArray())
        return false;
    QStringList got;
    for (const QJsonValue& each : value.toArray()) {
        if (!each.isString())
            return false;
        got.append(each.toString());
    }
    got.sort();
    QStringList want = expected;
    want.sort();
    return got == want;
}

} // namespace

// The resource stays as the constructor or setResource() left it. With the counter back at 0 the
// same names are given out again, so a token kept from before a reset may later equal a new one.
void FakeCloudAuth::reset()
{
    authorizeOutcome = AuthorizeOutcome::code;
    tokenOutcome = TokenOutcome::normal;
    expiresIn = 3600;
    registrationReply.reset();
    m_clients.clear();
    m_codes.clear();
    m_refreshTokens.clear();
    m_accessTokens.clear();
    m_counter = 0;
    m_tokenRequests = 0;
}

// The path is matched before the method, so a wrong method on a known endpoint gets a bare 405,
// and none is left to mean "not a sign-in path". A token request refused here for its method does
// not reach token() and is not counted.
std::optional<FakeCloudAuth::Answer> FakeCloudAuth::handle(const QByteArray& method, const QUrl& url,
                                                           const QByteArray& contentType, const QByteArray& body)
{
    const QString path = url.path();
    if (path == u"/api/auth/oauth2/register"_s)
        return method == "POST" ? registration(body) : Answer{405, {}, {}, {}};
    if (path == u"/api/auth/oauth2/authorize"_s)
        return method == "GET" ? authorize(QUrlQuery(url)) : Answer{405, {}, {}, {}};
    if (path == u"/api/auth/oauth2/token"_s)
        return method == "POST" ? token(contentType, body) : Answer{405, {}, {}, {}};
    return std::nullopt;
}

// Serves registration() and token(), which answer their caller directly. authorize() reports most
// of its errors through the redirect's query instead.
FakeCloudAuth::Answer FakeCloudAuth::oauthError(int status, const QString& error, const QString& description)
{
    QJsonObject o;
    o.insert(u"error"_s, error);
    o.insert(u"error_description"_s, description);
    return {status, "application/json", json(o), {}};
}

// A client is stored after the last check, so a refused registration leaves m_clients and the
// counter as they were.
FakeCloudAuth::Answer FakeCloudAuth::registration(const QByteArray& body)
{
    // The canned reply goes out before the body is looked at and no client is stored, so a new
    // client id made up in it stays unknown to authorize() and token().
    if (registrationReply)
        return *registrationReply;
    // A body that is not a JSON object becomes an empty object here and is refused by the count
    // below, so it needs no check of its own.
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const auto invalid = [](const QString& why) { return oauthError(400, u"invalid_client_metadata"_s, why); };
    // Seven is the number of members checked below. As each of them is required, the count is what
    // refuses an additional one; a new member needs both its own check and a higher count.
    if (request.size() != 7)
        return invalid(u"Expected exactly seven members."_s);
    if (!request.value(u"client_name"_s).isString() || request.value(u"client_name"_s).toString().isEmpty())
        return invalid(u"client_name is required."_s);
    const QJsonValue uris = request.value(u"redirect_uris"_s);
    if (!uris.isArray() || uris.toArray().isEmpty())
        return invalid(u"redirect_uris is required."_s);
    QStringList redirects;
    for (const QJsonValue& uri : uris.toArray()) {
        if (!uri.isString() || !QUrl(uri.toString(), QUrl::StrictMode).isValid())
            return invalid(u"redirect_uris must hold URIs."_s);
        // Kept as the text that was sent, because authorize() and token() compare redirects as
        // strings, not as parsed URLs.
        redirects.append(uri.toString());
    }
    if (!sameStrings(request.value(u"grant_types"_s), {u"authorization_code"_s, u"refresh_token"_s}))
        return invalid(u"grant_types must be authorization_code and refresh_token."_s);
    if (!sameStrings(request.value(u"response_types"_s), {u"code"_s}))
        return invalid(u"response_types must be code."_s);
    if (request.value(u"token_endpoint_auth_method"_s).toString() != u"none"_s)
        return invalid(u"Only public clients can register."_s);
    if (request.value(u"application_type"_s).toString() != u"native"_s)
        return invalid(u"application_type must be native."_s);
    if (request.value(u"scope"_s).toString() != u"openid profile email offline_access"_s)
        return invalid(u"Unsupported scope."_s);

    const QString clientID = u"client-%1"_s.arg(++m_counter);
    m_clients.insert(clientID, {redirects});
    // The reply repeats the accepted metadata and adds the id and its time. The time is a
    // constant, so it does not vary from run to run.
    QJsonObject reply = request;
    reply.insert(u"client_id"_s, clientID);
    reply.insert(u"client_id_issued_at"_s, 1767225600);
    return {201, "application/json", json(reply), {}};
}

FakeCloudAuth::Answer FakeCloudAuth::authorize(const QUrlQuery& query)
{
    const auto value = [&query](const QString& key) { return query.queryItemValue(key, QUrl::FullyDecoded); };
    const QString clientID = value(u"client_id"_s);
    const QString redirect = value(u"redirect_uri"_s);
    // Without a known client and one of its redirects there is nowhere safe to send an error.
    if (!m_clients.contains(clientID) || !m_clients.value(clientID).redirectURIs.contains(redirect))
        return {400, "text/plain", "Unknown client or redirect URI.", {}};

    const QString state = value(u"state"_s);
    QUrlQuery back;
    const auto redirectWith = [&](const QUrlQuery& items) {
        QUrl target(redirect);
        target.setQuery(items);
        return Answer{302, {}, {}, target.toEncoded()};
    };
    // Adds to the shared `back` query, so it has to be called while `back` is still empty. That is
    // why the error case in the switch below returns through it before adding anything itself.
    const auto refuse = [&](const QString& error, const QString& description) {
        back.addQueryItem(u"error"_s, error);
        back.addQueryItem(u"error_description"_s, description);
        back.addQueryItem(u"state"_s, state);
        return redirectWith(back);
    };

    const QStringList names{u"response_type"_s, u"client_id"_s, u"redirect_uri"_s, u"scope"_s, u"state"_s,
                            u"code_challenge"_s, u"code_challenge_method"_s, u"resource"_s, u"prompt"_s};
    // This looks at presence alone and names the first absent parameter. One that is present but
    // empty passes here and is left to the checks of its value below, hence the separate test for
    // an empty state.
    for (const QString& name : names) {
        if (!query.hasQueryItem(name))
            return refuse(u"invalid_request"_s, u"Missing "_s + name + u'.');
    }
    if (value(u"response_type"_s) != u"code"_s)
        return refuse(u"unsupported_response_type"_s, u"Only code is supported."_s);
    if (value(u"scope"_s) != u"openid profile email offline_access"_s)
        return refuse(u"invalid_scope"_s, u"Unsupported scope."_s);
    if (state.isEmpty())
        return refuse(u"invalid_request"_s, u"state is required."_s);
    // A challenge is the base64url text of a SHA-256 hash: 256 bits at 6 bits a character, rounded
    // up, make 43 characters.
    if (value(u"code_challenge_method"_s) != u"S256"_s || !isBase64Url(value(u"code_challenge"_s), 43))
        return refuse(u"invalid_request"_s, u"A S256 code challenge is required."_s);
    if (QUrl(value(u"resource"_s)) != m_resource)
        return refuse(u"invalid_target"_s, u"Unknown resource."_s);
    if (value(u"prompt"_s) != u"consent"_s)
        return refuse(u"invalid_request"_s, u"prompt must be consent."_s);

    // The code is made and stored before the outcome is chosen, so the outcomes that send back an
    // error also use up a number and leave a code in m_codes.
    const QString code = u"code-%1"_s.arg(++m_counter);
    m_codes.insert(code, {clientID, redirect, value(u"code_challenge"_s), value(u"resource"_s)});
    switch (authorizeOutcome) {
    case AuthorizeOutcome::code:
        back.addQueryItem(u"code"_s, code);
        back.addQueryItem(u"state"_s, state);
        break;
    case AuthorizeOutcome::errorDescription:
        return refuse(u"access_denied"_s, u"The user said no."_s);
    // The code itself is good here and only the state differs: "abc" comes back as "abcx". A
    // client that compares states has to stop although it holds a usable code.
    case AuthorizeOutcome::wrongState:
        back.addQueryItem(u"code"_s, code);
        back.addQueryItem(u"state"_s, state + u'x');
        break;
    case AuthorizeOutcome::codeWithError:
        back.addQueryItem(u"code"_s, code);
        back.addQueryItem(u"error_description"_s, u"Ignored beside a code."_s);
        back.addQueryItem(u"state"_s, state);
        break;
    case AuthorizeOutcome::errorWithoutDescription:
        back.addQueryItem(u"error"_s, u"server_error"_s);
        back.addQueryItem(u"state"_s, state);
        break;
    }
    return redirectWith(back);
}

// An empty body is an empty form, not a malformed one; token() then refuses it for its unknown
// client.
std::optional<QHash<QString, QString>> FakeCloudAuth::decodeForm(const QByteArray& body)
{
    // Finds a percent sign without two hex digits after it. This has to be tested before decoding,
    // because fromPercentEncoding() reports no error.
    static const QRegularExpression escapes(u"%(?![0-9A-Fa-f]{2})"_s);
    QHash<QString, QString> form;
    if (body.isEmpty())
        return form;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // Refuses a pair without "=" (-1) and one with an empty key (0), which includes the empty
        // pair after a trailing "&". Only the first "=" divides, so "a=" has an empty value and
        // "a=b=c" has the value "b=c".
        if (equals <= 0)
            return std::nullopt;
        const QByteArray rawKey = pair.left(equals);
        QByteArray rawValue = pair.mid(equals + 1);
        if (escapes.match(QString::fromLatin1(rawKey)).hasMatch()
            || escapes.match(QString::fromLatin1(rawValue)).hasMatch())
            return std::nullopt;
        // Has to come before percent decoding, or an encoded plus would turn into a space too:
        // "a+b%2Bc" becomes "a b+c".
        rawValue.replace('+', ' ');
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(rawKey));
        // Keys are compared once decoded, so "a=1&%61=2" counts as a repeated key.
        if (form.contains(key))
            return std::nullopt;
        form.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(rawValue)));
    }
    return form;
}

FakeCloudAuth::Answer FakeCloudAuth::token(const QByteArray& contentType, const QByteArray& body)
{
    // Counted before the checks, so refused requests are included.
    ++m_tokenRequests;
    if (!contentType.startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, u"invalid_request"_s, u"The body must be a form."_s);
    const std::optional<QHash<QString, QString>> decoded = decodeForm(body);
    if (!decoded)
        return oauthError(400, u"invalid_request"_s, u"The form is malformed."_s);
    const QHash<QString, QString>& form = *decoded;
    const QString clientID = form.value(u"client_id"_s);
    if (!m_clients.contains(clientID))
        return oauthError(401, u"invalid_client"_s, u"Unknown client."_s);
    const bool rightResource = QUrl(form.value(u"resource"_s)) == m_resource;
    const QString grant = form.value(u"grant_type"_s);
    if (grant == u"authorization_code"_s) {
        const QStringList needed{u"code"_s, u"redirect_uri"_s, u"code_verifier"_s};
        for (const QString& key : needed) {
            if (!form.contains(key))
                return oauthError(400, u"invalid_request"_s, u"Missing "_s + key + u'.');
        }
        // A code is spent by its first use, whether that use succeeds or not.
        const std::optional<Grant> spent = m_codes.contains(form.value(u"code"_s))
            ? std::optional<Grant>(m_codes.take(form.value(u"code"_s)))
            : std::nullopt;
        const QString challenge =
            base64Url(QCryptographicHash::hash(form.value(u"code_verifier"_s).toUtf8(), QCryptographicHash::Sha256));
        // Any mismatch gets the same answer, a wrong resource included. The code has already been
        // taken from m_codes, so a second try with corrected values fails as well.
        if (!spent || spent->clientID != clientID || spent->redirectURI != form.value(u"redirect_uri"_s)
            || spent->challenge != challenge || !rightResource)
            return oauthError(400, u"invalid_grant"_s, u"The sign-in code is invalid or was used already."_s);
        return issue(clientID);
    }
    if (grant == u"refresh_token"_s) {
        if (!rightResource)
            return oauthError(400, u"invalid_target"_s, u"Unknown resource."_s);
        const QString refresh = form.value(u"refresh_token"_s);
        // An unknown token reads as an empty client id, which no registered client has, so one
        // comparison refuses unknown tokens and those of another client.
        if (m_refreshTokens.value(refresh) != clientID || refresh.isEmpty())
            return oauthError(400, u"invalid_grant"_s, u"The refresh token is invalid."_s);
        // Spent before issue() runs. When tokenOutcome is unavailable503 or noRefreshToken the
        // client is left without a replacement and has to sign in again.
        m_refreshTokens.remove(refresh);
        return issue(clientID);
    }
    return oauthError(400, u"unsupported_grant_type"_s, u"Unsupported grant type."_s);
}

// Expects the caller to have checked and spent the grant. After a reset, a first plain sign-in
// gives client-1, code-2, access-3 and refresh-4, as the counter is shared.
FakeCloudAuth::Answer FakeCloudAuth::issue(const QString& clientID)
{
    // Leaves before a token is made, so the counter and the token tables do not change.
    if (tokenOutcome == TokenOutcome::unavailable503)
        return {503, "text/html", "<html>Service Unavailable</html>", {}};
    const QString access = u"access-%1"_s.arg(++m_counter);
    // No lifetime is kept with the token: expires_in is only reported to the client, and the token
    // is accepted until revokeAccessToken() or reset() removes it.
    m_accessTokens.insert(access);
    QJsonObject reply;
    reply.insert(u"access_token"_s, access);
    reply.insert(u"token_type"_s, u"Bearer"_s);
    reply.insert(u"scope"_s, u"openid profile email offline_access"_s);
    if (tokenOutcome != TokenOutcome::noExpiresIn)
        reply.insert(u"expires_in"_s, expiresIn);
    if (tokenOutcome != TokenOutcome::noRefreshToken) {
        const QString refresh = u"refresh-%1"_s.arg(++m_counter);
        m_refreshTokens.insert(refresh, clientID);
        reply.insert(u"refresh_token"_s, refresh);
    }
    return {tokenOutcome == TokenOutcome::created201 ? 201 : 200, "application/json", json(reply), {}};
}
