/*
 * Gets OAuth tokens through the browser and hands out an access token, renewing it shortly before
 * it expires. signIn() drives runSignIn(), which obtains a client id, opens the authorization
 * address, waits on redirectArrived and trades the returned code for tokens in exchange();
 * accessToken() reaches the same exchange() through refresh(). Callers meet in two shared records,
 * m_pending and m_refresh: the first caller does the work, later ones wait for its done flag and
 * take over its failure. Flags are set before the signal that announces them, because a woken
 * waiter tests the flag, not the signal.
 */
#include "shared/cloud/CloudAuth.h"

#include "platform/UserDefaults.h"
#include "platform/Launcher.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudLog.h"
#include "shared/cloud/Keychain.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// offline_access is the OpenID Connect scope that asks for a refresh token. Registration and
// authorization address send the same text.
const QString scope = u"openid profile email offline_access"_s;
// CloudStore recognises a cancel by comparing this sentence with its own copy, so the two texts
// must change together.
const QString cancelled = u"Sign-in was cancelled."_s;
const QString signInFirst = u"Sign in to Quillmere first."_s;
constexpr int requestTimeoutMs = 60 * 1000;
// Seconds, used when a token reply has no numeric expires_in.
constexpr double defaultLifetime = 3600;
// Seconds by which a token counts as expired early, so that it doesn't run out while a request
// carrying it is on its way.
constexpr double refreshMargin = 60;

// Lets a unique_ptr give the reply up through discard() instead of delete, also when an exception
// leaves the coroutine.
struct Discard {
    void operator()(HttpReply* reply) const { reply->discard(); }
};
using Reply = std::unique_ptr<HttpReply, Discard>;

// Requests follow redirects to the same origin alone: one elsewhere must not carry the
// refresh token or the code along.
HttpModule::Request serviceRequest(const QUrl& url, const QByteArray& contentType)
{
    return {url, {{"Content-Type", contentType}}, requestTimeoutMs};
}

// A reply, or the reason there is none as the error.
Reply posted(HttpClient::Posted posted)
{
    // Either a reply or a failure text comes back; from here on the returned Reply owns the
    // former.
    if (!posted.reply)
        throw CloudError(posted.failure);
    return Reply(posted.reply);
}

// A reply that has already finished won't emit the signal again, so waiting without the test could
// last forever. The caller keeps the Reply in its own frame during the wait.
QCoro::Task<> finished(HttpReply* reply)
{
    if (!reply->isFinished())
        co_await qCoro(reply, &HttpReply::finished);
}

QString connectionFailure(const HttpReply& reply)
{
    if (reply.failure() == HttpModule::Failure::cancelled)
        return u"Quillmere didn't answer in time. Try again."_s;
    return reply.errorString();
}

} // namespace

// Held by shared_ptr, so that waiters can still read the outcome after m_pending is cleared. Of
// callback and cancelled only one is ever set: handleRedirect() and cancelSignIn() each do nothing
// once the other has acted.
struct CloudAuth::Pending {
    QUrl authorizeUrl;
    QString state;
    std::optional<QUrl> callback;
    bool cancelled = false;
    bool done = false;
    std::exception_ptr failure;
};

// The settings must outlive this object, which keeps a reference. Without a clock the system time
// is used, in seconds with a fraction: 1500 ms reads as 1.5.
CloudAuth::CloudAuth(UserDefaults& defaults, Clock clock, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }))
{
}

CloudAuth::~CloudAuth() = default;

CloudAuth& CloudAuth::shared()
{
    // Created on first use and never deleted, so it isn't torn down among the statics at exit,
    // after the application object is gone.
    static CloudAuth* auth = new CloudAuth(UserDefaults::standard());
    return *auth;
}

QString CloudAuth::storedName(const QString& name, const QUrl& origin)
{
    if (origin == QUrl(QString::fromLatin1(CloudConfig::defaultOrigin)))
        return name;
    return name + u'@' + origin.scheme() + u'.' + origin.host() + u'.' + QString::number(origin.port(0));
}

QString CloudAuth::name(const QString& base) const { return storedName(base, CloudConfig::origin()); }

QString CloudAuth::redirectURI() { return QString::fromLatin1(CloudConfig::bundleIdentifier) + u":/oauth/callback"_s; }

QString CloudAuth::base64Url(const QByteArray& bytes)
{
    // The URL alphabet without padding needs no escaping in a query, and PKCE prescribes this form
    // for the challenge.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString CloudAuth::randomURLSafe(int bytes)
{
    std::array<quint32, 16> words{};
    // Rounds up to whole 32-bit words: 32 bytes take (32 + 3) / 4 = 8 words. The array holds 16
    // words, so at most 64 bytes can be asked for.
    const qsizetype count = (bytes + 3) / 4;
    Q_ASSERT(count <= qsizetype(words.size()));
    // system() draws from the operating system's secure source; a seeded generator would make
    // state and verifier predictable.
    QRandomGenerator::system()->fillRange(words.data(), count);
    return base64Url(QByteArray(reinterpret_cast<const char*>(words.data()), bytes));
}

QString CloudAuth::challengeFor(const QString& verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it, since the service
    // repeats the calculation on the text it gets as code_verifier. The 32 bytes of SHA-256 give
    // 43 characters.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QUrl CloudAuth::authorizeUrl(const QString& clientID, const QString& state, const QString& challenge)
{
    const QList<QPair<QString, QString>> items{
        {u"response_type"_s, u"code"_s},
        {u"client_id"_s, clientID},
        {u"redirect_uri"_s, redirectURI()},
        {u"scope"_s, scope},
        {u"state"_s, state},
        {u"code_challenge"_s, challenge},
        {u"code_challenge_method"_s, u"S256"_s},
        {u"resource"_s, CloudConfig::mcp().toString()},
        {u"prompt"_s, u"consent"_s},
    };
    // Built by hand: QUrlQuery would leave "+" (read as a space by servers) and "&=#"
    // as they are in values.
    QByteArray query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // ":" and "/" stay readable and are legal in a query. The scope becomes
        // "openid%20profile%20email%20offline_access", and a "+" in a value would become "%2B".
        query += QUrl::toPercentEncoding(key, ":/") + '=' + QUrl::toPercentEncoding(value, ":/");
    }
    QUrl url = CloudConfig::authorize();
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QUrl CloudAuth::pendingAuthorizeUrl() const { return m_pending ? m_pending->authorizeUrl : QUrl(); }

bool CloudAuth::isSignedIn() const
{
    // Either token counts and the expiry isn't looked at: an expired access token is normal while
    // the refresh token can replace it.
    return Keychain::get(name(u"refresh_token"_s)).has_value() || Keychain::get(name(u"access_token"_s)).has_value();
}

void CloudAuth::forgetTokens()
{
    Keychain::set(std::nullopt, name(u"access_token"_s));
    Keychain::set(std::nullopt, name(u"refresh_token"_s));
    m_defaults.remove(name(u"cloudTokenExpiry"_s));
}

void CloudAuth::signOut()
{
    // An exchange() already under way compares this number after its reply and throws instead of
    // storing. cancelSignIn() can't cover that phase, as it does nothing once the redirect has
    // arrived.
    ++m_generation;
    forgetTokens();
    cancelSignIn();
}

void CloudAuth::cancelSignIn()
{
    if (!m_pending || m_pending->callback)
        return;
    // Only a mark: runSignIn() reads it after obtaining the client id, or when the signal wakes
    // it, and throws there. The signal is the same one a redirect uses.
    m_pending->cancelled = true;
    emit redirectArrived();
}

bool CloudAuth::handleRedirect(const QUrl& url)
{
    // An empty authorization address means the client id is still being fetched. The state is
    // empty then too, and a return without any state would match it.
    if (!m_pending || m_pending->callback || m_pending->cancelled || m_pending->authorizeUrl.isEmpty()) {
        qCWarning(lcCloud) << "A sign-in return arrived while no sign-in waits; it is dropped.";
        return false;
    }
    if (url.scheme().compare(QString::fromLatin1(CloudConfig::bundleIdentifier), Qt::CaseInsensitive) != 0
        || url.path() != u"/oauth/callback"_s) {
        qCWarning(lcCloud) << "A sign-in return to another address is dropped.";
        return false;
    }
    // Anyone can open an address of ours: a return without the waiting sign-in's state
    // is not the browser's, and must not end the sign-in the user is busy with. Its values
    // stay out of the log.
    if (QUrlQuery(url).queryItemValue(u"state"_s, QUrl::FullyDecoded) != m_pending->state) {
        qCWarning(lcCloud) << "A sign-in return that doesn't match the waiting sign-in is dropped.";
        return false;
    }
    // From here a cancel comes too late, and a second return is dropped.
    m_pending->callback = url;
    emit redirectArrived();
    return true;
}

QCoro::Task<> CloudAuth::signIn()
{
    // The local copy keeps the record alive: the first caller clears m_pending before this waiter
    // runs again.
    if (std::shared_ptr<Pending> pending = m_pending) {
        // The browser tab may have been closed: show it again, and share its outcome.
        if (!pending->authorizeUrl.isEmpty() && !Launcher::shared().openUrl(pending->authorizeUrl))
            qCWarning(lcCloud) << "The browser could not be opened for signing in.";
        while (!pending->done)
            co_await qCoro(this, &CloudAuth::signInFinished);
        if (pending->failure)
            std::rethrow_exception(pending->failure);
        co_return;
    }
    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    // The failure is kept and thrown only at the end, so that on both outcomes done is set,
    // m_pending is cleared and the waiters are woken first.
    try {
        co_await runSignIn(pending);
    } catch (...) {
        pending->failure = std::current_exception();
    }
    pending->done = true;
    // Cleared before the signal, so that a slot calling signIn() starts a new sign-in instead of
    // joining the ended one.
    if (m_pending == pending)
        m_pending.reset();
    emit signInFinished();
    if (pending->failure)
        std::rethrow_exception(pending->failure);
}

QCoro::Task<> CloudAuth::runSignIn(std::shared_ptr<Pending> pending)
{
    const QString client = co_await clientID();
    // A cancel during the registration found nobody waiting for its signal. Without this test the
    // browser would open for a sign-in already given up.
    if (pending->cancelled)
        throw CloudError(cancelled);
    // The verifier stays in this coroutine until the token request; the browser carries only its
    // hash, so an intercepted code can't be redeemed without it.
    const QString verifier = randomURLSafe(32);
    const QString state = randomURLSafe(16);
    // State and address are set before the browser opens, because handleRedirect() drops returns
    // until they are known.
    pending->state = state;
    pending->authorizeUrl = authorizeUrl(client, state, challengeFor(verifier));
    // A browser that doesn't open isn't fatal: the wait goes on, and a further signIn() tries the
    // same address again.
    if (!Launcher::shared().openUrl(pending->authorizeUrl))
        qCWarning(lcCloud) << "The browser could not be opened for signing in.";
    emit browserOpened(pending->authorizeUrl);

    // The flags are tested before the first wait, since a slot of browserOpened may already have
    // delivered the redirect or a cancel, whose signal would then be missed.
    while (!pending->callback && !pending->cancelled)
        co_await qCoro(this, &CloudAuth::redirectArrived);
    if (!pending->callback)
        throw CloudError(cancelled);

    const QUrlQuery query(*pending->callback);
    // Tells a missing key (none) from an empty value, and takes the first value when a key is
    // repeated.
    const auto first = [&query](const QString& key) -> std::optional<QString> {
        for (const auto& [itemKey, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (itemKey == key)
                return value;
        }
        return std::nullopt;
    };
    const std::optional<QString> returnedState = first(u"state"_s);
    if (!returnedState || returnedState->isEmpty() || *returnedState != state)
        throw CloudError(u"Sign-in response didn't match. Try again."_s);
    const std::optional<QString> code = first(u"code"_s);
    // When the user or the service refuses, the redirect brings an error instead of a code; its
    // description, if there is one, becomes the message.
    if (!code || code->isEmpty()) {
        const std::optional<QString> description = first(u"error_description"_s);
        if (description && !description->isEmpty())
            throw CloudError(*description);
        throw CloudError(u"Quillmere didn't return a sign-in code."_s);
    }
    // OAuth requires the redirect address to equal the one in the authorization request, hence
    // redirectURI() in both places.
    const FormEncoding::Pairs form{
        {u"grant_type"_s, u"authorization_code"_s},
        {u"code"_s, *code},
        {u"redirect_uri"_s, redirectURI()},
        {u"client_id"_s, client},
        {u"code_verifier"_s, verifier},
        {u"resource"_s, CloudConfig::mcp().toString()},
    };
    co_await exchange(form, false);
}

// Registers the app once per origin: the id is stored under name(), so later sign-ins return it
// without a request, and refresh() finds it there.
QCoro::Task<QString> CloudAuth::clientID()
{
    const QString key = name(u"cloudClientID"_s);
    const QString stored = m_defaults.stringValue(key);
    if (!stored.isEmpty())
        co_return stored;

    QJsonObject body;
    body.insert(u"client_name"_s, QString::fromLatin1(CloudConfig::clientName));
    body.insert(u"redirect_uris"_s, QJsonArray{redirectURI()});
    body.insert(u"grant_types"_s, QJsonArray{u"authorization_code"_s, u"refresh_token"_s});
    body.insert(u"response_types"_s, QJsonArray{u"code"_s});
    // A public client has no secret to send with token requests; PKCE does that work.
    body.insert(u"token_endpoint_auth_method"_s, u"none"_s);
    body.insert(u"application_type"_s, u"native"_s);
    body.insert(u"scope"_s, scope);
    const Reply reply = posted(m_network.post(serviceRequest(CloudConfig::registration(), "application/json"),
                                              QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await finished(reply.get());

    const std::optional<int> status = reply->status();
    // Only a request without an HTTP status fails here. An error status goes on to the body: a 400
    // with JSON but no client_id ends in the message with "HTTP 400", one with an HTML page in the
    // parse error.
    if (!status && reply->failure() != HttpModule::Failure::none)
        throw CloudError(connectionFailure(*reply));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw CloudError(parseError.errorString());
    const QJsonValue id = document.object().value(u"client_id"_s);
    if (!document.isObject() || !id.isString())
        throw CloudError(u"Quillmere didn't accept the app's registration (HTTP %1)."_s.arg(status.value_or(0)));
    m_defaults.setValue(key, id.toString());
    co_return id.toString();
}

QCoro::Task<> CloudAuth::exchange(FormEncoding::Pairs form, bool isRefresh)
{
    // Taken before the wait, so that a sign-out during the request shows as a difference
    // afterwards.
    const quint64 generation = m_generation;
    const Reply reply = posted(m_network.post(
        serviceRequest(CloudConfig::token(), "application/x-www-form-urlencoded"), FormEncoding::encode(form)));
    co_await finished(reply.get());

    const std::optional<int> statusValue = reply->status();
    // No status means no answer. Thrown ahead of the branch for refused grants, so a lost
    // connection during a refresh leaves the tokens in place.
    if (!statusValue)
        throw CloudError(connectionFailure(*reply));
    // Signed out while the request was on its way: what it brings must not sign the user in again.
    if (generation != m_generation)
        throw CloudError(signInFirst);
    const int status = *statusValue;
    // A body that isn't a JSON object gives an empty one here, and so ends in the failure branches
    // below.
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonValue access = object.value(u"access_token"_s);
    if (status == 200 && access.isString()) {
        Keychain::set(access.toString(), name(u"access_token"_s));
        const QJsonValue refresh = object.value(u"refresh_token"_s);
        // A refresh reply may omit the refresh token; the stored one then stays in use.
        if (refresh.isString())
            Keychain::set(refresh.toString(), name(u"refresh_token"_s));
        const QJsonValue expiresIn = object.value(u"expires_in"_s);
        const double lifetime = expiresIn.isDouble() ? expiresIn.toDouble() : defaultLifetime;
        // Stored as a point in time: at clock 1000 with expires_in 3600 it is 4600, and
        // accessToken() hands the token out until 4540.
        m_defaults.setValue(name(u"cloudTokenExpiry"_s), m_clock() + lifetime);
        co_return;
    }
    const QJsonValue description = object.value(u"error_description"_s);
    const QString message = description.isString() ? description.toString() : u"Quillmere sign-in failed. Try again."_s;
    // Only a refused grant ends the sign-in; an outage or a rate limit must not sign the user
    // out, nor read as a sign-in that failed.
    if (isRefresh && (status == 400 || status == 401)) {
        // Removed before the signal, so that a slot asking isSignedIn() gets false. The throw at
        // the end still tells the caller of the refresh.
        forgetTokens();
        emit refreshRefused(message);
    } else if (isRefresh) {
        qCWarning(lcCloud) << "The token refresh failed with HTTP" << status << "; the tokens are kept.";
        throw CloudError(u"Quillmere could not be reached (HTTP %1). You are still signed in; try again in a moment."_s
                             .arg(status));
    }
    throw CloudError(message);
}

QCoro::Task<QString> CloudAuth::accessToken()
{
    if (std::shared_ptr<Refresh> running = m_refresh) {
        while (!running->done)
            co_await qCoro(this, &CloudAuth::refreshFinished);
        if (running->failure)
            std::rethrow_exception(running->failure);
        // The record holds no token, only the outcome, so each waiter reads the new one from the
        // Keychain. It can be gone again if a sign-out came first.
        const std::optional<QString> token = Keychain::get(name(u"access_token"_s));
        if (!token)
            throw CloudError(u"Sign in to Quillmere again."_s);
        co_return *token;
    }
    const double expiry = m_defaults.doubleValue(name(u"cloudTokenExpiry"_s));
    // An expiry of 0, as tokenRejected() leaves it, fails this test and leads to a refresh
    // although a token is stored.
    if (const std::optional<QString> token = Keychain::get(name(u"access_token"_s));
        token && m_clock() < expiry - refreshMargin)
        co_return *token;
    const QString token = co_await refresh();
    co_return token;
}

QCoro::Task<QString> CloudAuth::refresh()
{
    // Checked before m_refresh is set: a throw here leaves no unfinished record for later callers
    // to wait on.
    const std::optional<QString> refreshToken = Keychain::get(name(u"refresh_token"_s));
    const QString client = m_defaults.stringValue(name(u"cloudClientID"_s));
    if (!refreshToken || client.isEmpty())
        throw CloudError(signInFirst);

    auto running = std::make_shared<Refresh>();
    // Nothing suspends between accessToken()'s look at m_refresh and this line, so two callers on
    // the GUI thread can't both start a refresh.
    m_refresh = running;
    const FormEncoding::Pairs form{
        {u"grant_type"_s, u"refresh_token"_s},
        {u"refresh_token"_s, *refreshToken},
        {u"client_id"_s, client},
        {u"resource"_s, CloudConfig::mcp().toString()},
    };
    try {
        co_await exchange(form, true);
    } catch (...) {
        running->failure = std::current_exception();
    }
    running->done = true;
    // A failure isn't remembered beyond the callers already waiting: the next accessToken() finds
    // no record and tries afresh.
    if (m_refresh == running)
        m_refresh.reset();
    emit refreshFinished();
    if (running->failure)
        std::rethrow_exception(running->failure);
    const std::optional<QString> token = Keychain::get(name(u"access_token"_s));
    if (!token)
        throw CloudError(u"Sign in to Quillmere again."_s);
    co_return *token;
}

// Voids the expiry but keeps the token, so the next accessToken() refreshes while isSignedIn()
// stays true.
void CloudAuth::tokenRejected(const QString& token)
{
    // A reply to a token that a refresh has replaced since says nothing about the new one.
    if (Keychain::get(name(u"access_token"_s)) == token)
        m_defaults.setValue(name(u"cloudTokenExpiry"_s), 0.0);
}
