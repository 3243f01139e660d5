/*
 * Runs CloudAuth's sign-in, token refresh, cancel and sign-out against the fake service from
 * CloudFixture. A test starts an operation without awaiting it; track() or trackToken() writes its
 * ending into an Outcome, and wait() runs the event loop until that is filled. What happened is
 * then read from outside: request counts at the fake service, Keychain entries, and the client id
 * and expiry in the session's defaults. Time is the session's own `now`, which tests move forward
 * to make a token run out. The service outlives the tests, so init() resets it before making a new
 * session.
 */
#include "TestRegistry.h"

#include "CloudFixture.h"
#include "EventWait.h"

#include "platform/Launcher.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/Keychain.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What an operation ended with: "ok" (or the token), else "error: " and the sentence.
struct Outcome {
    // Empty while the operation is still running, which is how a test can assert that a sign-in
    // has not ended.
    std::optional<QString> text;
};

// Callers drop the returned task: a QCoro task starts at once and runs on without its handle. The
// outcome must therefore outlive the coroutine. Only CloudError becomes text; another exception
// leaves the outcome empty, and wait() then reports no answer.
QCoro::Task<> track(QCoro::Task<> task, Outcome* outcome)
{
    try {
        co_await std::move(task);
        outcome->text = u"ok"_s;
    } catch (const CloudError& error) {
        outcome->text = u"error: "_s + error.message();
    }
}

// The token is stored without a prefix, so a test can compare it directly with a stored or issued
// one.
QCoro::Task<> trackToken(QCoro::Task<QString> task, Outcome* outcome)
{
    try {
        const QString token = co_await std::move(task);
        outcome->text = token;
    } catch (const CloudError& error) {
        outcome->text = u"error: "_s + error.message();
    }
}

QString wait(const Outcome& outcome)
{
    // qWaitFor processes events while it polls, and the replies and coroutines need that to move
    // on. A timeout gives a text of its own, so the caller's comparison fails with something
    // readable.
    if (!QTest::qWaitFor([&] { return outcome.text.has_value(); }, EventWait::defaultTimeoutMs))
        return u"(no answer)"_s;
    return *outcome.text;
}

// A Qt message handler is a plain function with no context argument, so the lines it gets have to
// go to a variable outside the test object.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { captured.append(message); }

} // namespace

class CloudAuthTest : public QObject {
    Q_OBJECT

    FakeCloud& m_cloud = CloudFixture::service();
    std::unique_ptr<CloudFixture::BrowserSession> m_session;

    CloudAuth& auth() { return m_session->account.auth; }
    QString stored(const QString& name) const { return CloudAuth::storedName(name, CloudConfig::origin()); }
    std::optional<QString> secret(const QString& name) const { return Keychain::get(stored(name)); }
    // On the same clock as account.now, in seconds, so the two can be compared and added.
    double expiry() const { return m_session->account.defaults.doubleValue(stored(u"cloudTokenExpiry"_s)); }

    QString signIn()
    {
        // Needs a browser that follows the opened address by itself. Tests that set follows to
        // false call track() directly and complete the return by hand.
        Outcome outcome;
        track(auth().signIn(), &outcome);
        return wait(outcome);
    }

    QString token()
    {
        // Gives the stored token or a refreshed one; the fake's tokenRequests() count tells which
        // of the two happened.
        Outcome outcome;
        trackToken(auth().accessToken(), &outcome);
        return wait(outcome);
    }

private slots:
    // A failure here makes Qt Test skip the whole class, so no test runs with a client that points
    // at a service other than the fake.
    void initTestCase() { QCOMPARE(CloudConfig::origin(), m_cloud.origin()); }

    void init()
    {
        // Tests change outcomes and lifetimes on the fake without putting them back, and they
        // count requests from zero. Both rely on this reset.
        m_cloud.reset();
        m_session = std::make_unique<CloudFixture::BrowserSession>();
    }

    void cleanup()
    {
        // Ends the session here, before the next init() resets the service it talks to.
        m_session.reset();
    }

    // The client registers once and keeps its id through sign-out, under a name of this service's own.
    void registersOnce()
    {
        QCOMPARE(signIn(), u"ok"_s);
        QVERIFY(auth().isSignedIn());
        // Signing in again while signed in is allowed and goes through the browser again, with the
        // client id already stored.
        QCOMPARE(signIn(), u"ok"_s);
        auth().signOut();
        QVERIFY(!auth().isSignedIn());
        QVERIFY(!secret(u"access_token"_s) && !secret(u"refresh_token"_s));
        QVERIFY(!m_session->account.defaults.contains(stored(u"cloudTokenExpiry"_s)));
        QCOMPARE(signIn(), u"ok"_s);
        // Three sign-ins, one registration. The count would be 2 if sign-out dropped the client
        // id, and 3 if no sign-in reused it.
        QCOMPARE(m_cloud.auth().registrations(), 1);
        QCOMPARE(m_session->account.defaults.stringValue(stored(u"cloudClientID"_s)), u"client-1"_s);
        // The bare name belongs to the default service, so an id from this fake must not appear
        // under it.
        QVERIFY(!m_session->account.defaults.contains(u"cloudClientID"_s));
        QVERIFY(m_cloud.auth().isAccessToken(*secret(u"access_token"_s)));
    }

    void storedNames_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("name");
        // The default service uses bare names; other origins add "@scheme.host.port", which keeps
        // the credentials of two services apart.
        QTest::newRow("default service") << QString::fromLatin1(CloudConfig::defaultOrigin) << u"refresh_token"_s;
        QTest::newRow("loopback fake") << u"http://127.0.0.1:8123"_s << u"refresh_token@http.127.0.0.1.8123"_s;
        // An address without a port is written with 0, not with the 443 that https implies.
        QTest::newRow("other https host") << u"https://staging.example"_s << u"refresh_token@https.staging.example.0"_s;
    }
    void storedNames()
    {
        QFETCH(QString, origin);
        QFETCH(QString, name);
        QCOMPARE(CloudAuth::storedName(u"refresh_token"_s, QUrl(origin)), name);
    }

    // Values that carry "+&=#" or spaces must reach the service as they are.
    void authorizeAddress()
    {
        const QUrl url = CloudAuth::authorizeUrl(u"a+b&c=d#e f"_s, u"STATE"_s, u"CHALLENGE"_s);
        const QString origin = m_cloud.origin().toString();
        // Comparing the whole encoded text fixes the parameter order too. In the id, "+" must
        // become %2B, as many services read a bare plus in a query as a space.
        QCOMPARE(QString::fromLatin1(url.toEncoded()),
                 origin + u"/api/auth/oauth2/authorize?response_type=code&client_id=a%2Bb%26c%3Dd%23e%20f"
                          u"&redirect_uri=app.quillmere.desktop:/oauth/callback"
                          u"&scope=openid%20profile%20email%20offline_access&state=STATE&code_challenge=CHALLENGE"
                          u"&code_challenge_method=S256&resource="_s
                     + origin + u"/functions/v1/mcp&prompt=consent"_s);
        QCOMPARE(QUrlQuery(url).queryItemValue(u"client_id"_s, QUrl::FullyDecoded), u"a+b&c=d#e f"_s);
    }

    // The address a sign-in opens: fresh PKCE values each time, in the URL-safe alphabet.
    void pkceValues()
    {
        QCOMPARE(signIn(), u"ok"_s);
        QCOMPARE(signIn(), u"ok"_s);
        QCOMPARE(m_session->browser.opened.size(), 2);
        const QUrlQuery first(QUrl(m_session->browser.opened.at(0)));
        const QUrlQuery second(QUrl(m_session->browser.opened.at(1)));
        const QRegularExpression alphabet(u"^[A-Za-z0-9_-]+$"_s);
        QCOMPARE(first.queryItems().size(), 9);
        QCOMPARE(first.queryItems().first().first, u"response_type"_s);
        QCOMPARE(first.queryItems().last().first, u"prompt"_s);
        // Unpadded base64 carries 6 bits a character: 22 characters are what 16 bytes take (128 /
        // 6, rounded up). The challenge is a SHA-256 hash of 32 bytes, so 256 / 6 gives 43.
        QCOMPARE(first.queryItemValue(u"state"_s).size(), 22);
        QCOMPARE(first.queryItemValue(u"code_challenge"_s).size(), 43);
        QVERIFY(alphabet.match(first.queryItemValue(u"state"_s)).hasMatch());
        QVERIFY(alphabet.match(first.queryItemValue(u"code_challenge"_s)).hasMatch());
        QVERIFY(first.queryItemValue(u"state"_s) != second.queryItemValue(u"state"_s));
        QVERIFY(first.queryItemValue(u"code_challenge"_s) != second.queryItemValue(u"code_challenge"_s));
        // The argument counts random bytes, not characters: 32 bytes come out as 43 characters.
        const QString verifier = CloudAuth::randomURLSafe(32);
        QCOMPARE(verifier.size(), 43);
        QVERIFY(alphabet.match(verifier).hasMatch());
        // The example of the PKCE standard.
        QCOMPARE(CloudAuth::challengeFor(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s),
                 u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
    }

    // The enums travel as int and are cast back in callback(). The last column shows where a
    // sign-in ended: 0 means at the browser's return, 1 means the code was sent to the token
    // address.
    void callback_data()
    {
        QTest::addColumn<int>("authorize");
        QTest::addColumn<int>("tokenReply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("tokenRequests");
        using A = FakeCloudAuth::AuthorizeOutcome;
        using T = FakeCloudAuth::TokenOutcome;
        QTest::newRow("code") << int(A::code) << int(T::normal) << u"ok"_s << 1;
        // A code wins over an error in the same return.
        QTest::newRow("code beside an error") << int(A::codeWithError) << int(T::normal) << u"ok"_s << 1;
        QTest::newRow("error with description")
            << int(A::errorDescription) << int(T::normal) << u"error: The user said no."_s << 0;
        QTest::newRow("error without description") << int(A::errorWithoutDescription) << int(T::normal)
                                                   << u"error: Quillmere didn't return a sign-in code."_s << 0;
        // A 201 is a success status in HTTP, yet the sign-in must fail on it, after the one
        // request was made.
        QTest::newRow("token reply 201") << int(A::code) << int(T::created201)
                                         << u"error: Quillmere sign-in failed. Try again."_s << 1;
    }
    void callback()
    {
        QFETCH(int, authorize);
        QFETCH(int, tokenReply);
        QFETCH(QString, result);
        QFETCH(int, tokenRequests);
        m_cloud.auth().authorizeOutcome = FakeCloudAuth::AuthorizeOutcome(authorize);
        m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome(tokenReply);
        QCOMPARE(signIn(), result);
        QCOMPARE(m_cloud.auth().tokenRequests(), tokenRequests);
        QCOMPARE(auth().isSignedIn(), result == u"ok"_s);
        // Must hold after failures too, because a sign-in that still counts as waiting would be
        // joined by the next one.
        QVERIFY(!auth().signInWaiting());
    }

    // A second sign-in while one waits in the browser opens it again and ends with it.
    void secondSignInSharesTheWaitingOne()
    {
        // The browser now only records the address, which holds the sign-in open until complete()
        // is called.
        m_session->browser.follows = false;
        Outcome first, second;
        track(auth().signIn(), &first);
        // The client has to register before the address can be built, so opening takes a few turns
        // of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->browser.opened.size(), 1, EventWait::defaultTimeoutMs);
        track(auth().signIn(), &second);
        // No waiting here: the second call opens the browser before it first suspends, since the
        // address already exists.
        QCOMPARE(m_session->browser.opened.size(), 2);
        // The same address carries the same state and challenge, so a single return can answer
        // both callers.
        QCOMPARE(m_session->browser.opened.at(1), m_session->browser.opened.at(0));
        m_session->browser.complete(QUrl(m_session->browser.opened.at(0)));
        QCOMPARE(wait(first), u"ok"_s);
        QCOMPARE(wait(second), u"ok"_s);
        QCOMPARE(m_cloud.auth().tokenRequests(), 1);
        // With no sign-in waiting, a return is not taken, whatever it carries.
        QVERIFY(!auth().handleRedirect(QUrl(u"app.quillmere.desktop:/oauth/callback?code=x&state=y"_s)));
    }

    // Anyone can open a return address of ours: one without the waiting sign-in's state is
    // dropped without its values in the log, and the sign-in goes on to the real return.
    void forgedReturnLeavesTheSignInWaiting_data()
    {
        // %1 stands for the real state and %2 for one that differs in its last character. Both are
        // filled in by the test, as the state exists only once the browser has opened.
        QTest::addColumn<QString>("query");
        QTest::newRow("no state") << u"code=forged-code"_s;
        QTest::newRow("empty state") << u"code=forged-code&state="_s;
        QTest::newRow("state one character off") << u"code=forged-code&state=%2"_s;
        QTest::newRow("error, wrong state") << u"error=access_denied&error_description=forged-text&state=forged-state"_s;
        // A query can repeat a key. The right state in second place must not make up for a wrong
        // one in first.
        QTest::newRow("right state second") << u"state=forged-state&state=%1&code=forged-code"_s;
    }
    void forgedReturnLeavesTheSignInWaiting()
    {
        QFETCH(QString, query);
        m_session->browser.follows = false;
        Outcome outcome;
        track(auth().signIn(), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->browser.opened.size(), 1, EventWait::defaultTimeoutMs);
        const QString state = QUrlQuery(QUrl(m_session->browser.opened.at(0))).queryItemValue(u"state"_s);
        // Keeps the length and changes the last character to A, or to B if it is A already, so a
        // comparison of length or prefix alone would be caught.
        const QString off = state.chopped(1) + (state.endsWith(u'A') ? u'B' : u'A');
        query.replace(u"%1"_s, state).replace(u"%2"_s, off);

        captured.clear();
        // The handler is put back before the checks, since a failed QVERIFY returns at once and
        // would leave capture installed for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        const bool taken = auth().handleRedirect(QUrl(CloudAuth::redirectURI() + u'?' + query));
        // Gives a wrongly started token request or a late log line time to show up before the
        // state is checked.
        QTest::qWait(200);
        qInstallMessageHandler(previous);
        QVERIFY(!taken);
        QVERIFY(!outcome.text);
        QVERIFY(auth().signInWaiting());
        // Something must have been logged, or the loop below would pass without checking a line.
        QVERIFY(!captured.isEmpty());
        // The state is searched without its last character, which finds both the real one and the
        // altered one.
        for (const QString& line : std::as_const(captured))
            QVERIFY2(!line.contains(u"forged"_s) && !line.contains(state.chopped(1)), qPrintable(line));

        m_session->browser.complete(QUrl(m_session->browser.opened.at(0)));
        QCOMPARE(wait(outcome), u"ok"_s);
        QCOMPARE(m_cloud.auth().tokenRequests(), 1);
        QVERIFY(auth().isSignedIn());
    }

    // Cancel ends every waiting caller and stores nothing; the browser's late return is dropped.
    void cancelRecordsNothing()
    {
        m_session->browser.follows = false;
        Outcome first, second;
        track(auth().signIn(), &first);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->browser.opened.size(), 1, EventWait::defaultTimeoutMs);
        track(auth().signIn(), &second);
        // Called once, though two callers wait: both must end with the same error.
        auth().cancelSignIn();
        QCOMPARE(wait(first), u"error: Sign-in was cancelled."_s);
        QCOMPARE(wait(second), u"error: Sign-in was cancelled."_s);
        m_session->browser.complete(QUrl(m_session->browser.opened.at(0)));
        // Nothing is expected to happen, so there is no condition to wait for; the pause lets a
        // wrong code exchange reach the fake and be counted.
        QTest::qWait(200);
        QCOMPARE(m_cloud.auth().tokenRequests(), 0);
        QVERIFY(!auth().isSignedIn());
        QVERIFY(!m_session->account.defaults.contains(stored(u"cloudTokenExpiry"_s)));
    }

    // The token is used until 60 s before its expiry; the reply's lifetime, else an hour, sets it.
    void refreshMargin_data()
    {
        QTest::addColumn<int>("tokenReply");
        QTest::addColumn<int>("lifetime");
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("refreshes");
        using T = FakeCloudAuth::TokenOutcome;
        // With a lifetime of 600 the clock moves 600 - 61 = 539 s and the token is still used. One
        // second more leaves exactly 60, which already refreshes.
        QTest::newRow("61 s left") << int(T::normal) << 600 << 61 << false;
        QTest::newRow("60 s left") << int(T::normal) << 600 << 60 << true;
        QTest::newRow("no expires_in, 61 s left") << int(T::noExpiresIn) << 3600 << 61 << false;
        QTest::newRow("no expires_in, 60 s left") << int(T::noExpiresIn) << 3600 << 60 << true;
    }
    void refreshMargin()
    {
        QFETCH(int, tokenReply);
        QFETCH(int, lifetime);
        QFETCH(int, secondsLeft);
        QFETCH(bool, refreshes);
        // Set for the rows without expires_in as well, so their 3600 can only come from the
        // client's fallback.
        m_cloud.auth().expiresIn = 600;
        m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome(tokenReply);
        QCOMPARE(signIn(), u"ok"_s);
        // Exact equality works because the session's clock stands still until the test moves it.
        QCOMPARE(expiry(), m_session->account.now + lifetime);
        const QString signedInToken = *secret(u"access_token"_s);
        m_session->account.now += lifetime - secondsLeft;
        const QString got = token();
        // The sign-in itself makes the first token request, so a refresh is the second.
        QCOMPARE(m_cloud.auth().tokenRequests(), refreshes ? 2 : 1);
        QCOMPARE(got != signedInToken, refreshes);
        QVERIFY(m_cloud.auth().isAccessToken(got));
    }

    // A reply without a refresh token keeps the one stored.
    void refreshWithoutRefreshTokenKeepsIt()
    {
        QCOMPARE(signIn(), u"ok"_s);
        const QString refresh = *secret(u"refresh_token"_s);
        // Set after signing in, so that only the refresh gets the shorter reply.
        m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome::noRefreshToken;
        m_session->account.now += 3600;
        const QString got = token();
        QVERIFY(m_cloud.auth().isAccessToken(got));
        QCOMPARE(secret(u"access_token"_s), got);
        QCOMPARE(secret(u"refresh_token"_s), refresh);
    }

    // Only a refused grant signs the user out; an outage keeps the tokens. Neither logs a token.
    void failedRefresh_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("result");
        QTest::newRow("refused grant") << true << u"error: The refresh token is invalid."_s;
        QTest::newRow("service unavailable") << false << u"error: Quillmere could not be reached (HTTP 503). You are still signed in; try again in a moment."_s;
    }
    void failedRefresh()
    {
        QFETCH(bool, refused);
        QFETCH(QString, result);
        QCOMPARE(signIn(), u"ok"_s);
        // Swaps in a refresh token the fake never issued, which makes it refuse the grant. The
        // value comes first in set(), then the name.
        if (refused)
            Keychain::set(u"refresh-unknown"_s, stored(u"refresh_token"_s));
        else
            m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome::unavailable503;
        // Read after the swap, so the log check below covers the refresh token that is really
        // sent.
        const QString access = *secret(u"access_token"_s);
        const QString refresh = *secret(u"refresh_token"_s);
        m_session->account.now += 3600;
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        const QString got = token();
        qInstallMessageHandler(previous);
        QCOMPARE(got, result);
        QCOMPARE(m_cloud.auth().tokenRequests(), 2);
        QCOMPARE(auth().isSignedIn(), !refused);
        QCOMPARE(m_session->account.defaults.contains(stored(u"cloudTokenExpiry"_s)), !refused);
        for (const QString& line : std::as_const(captured))
            QVERIFY2(!line.contains(access) && !line.contains(refresh), qPrintable(line));
        if (refused) {
            // With the tokens gone the call fails before it reaches the network, so the count
            // stays at 2.
            QCOMPARE(token(), u"error: Sign in to Quillmere first."_s);
            QCOMPARE(m_cloud.auth().tokenRequests(), 2);
        } else {
            QCOMPARE(secret(u"access_token"_s), access);
            QCOMPARE(secret(u"refresh_token"_s), refresh);
        }
    }

    // Refresh tokens rotate: a second refresh at the same time would be refused and sign out.
    void twoCallersOneRefresh()
    {
        QCOMPARE(signIn(), u"ok"_s);
        m_session->account.now += 3600;
        Outcome first, second;
        // The first call starts the refresh and suspends. The second arrives before any reply can
        // be processed and has to join it.
        trackToken(auth().accessToken(), &first);
        trackToken(auth().accessToken(), &second);
        const QString got = wait(first);
        QVERIFY(m_cloud.auth().isAccessToken(got));
        QCOMPARE(wait(second), got);
        QCOMPARE(m_cloud.auth().tokenRequests(), 2);
        QVERIFY(auth().isSignedIn());
    }

    // A 401 forces a refresh only for the token still in use, not for one already replaced.
    void rejectedToken()
    {
        QCOMPARE(signIn(), u"ok"_s);
        const QString old = *secret(u"access_token"_s);
        m_session->account.now += 3600;
        const QString current = token();
        QVERIFY(current != old);
        // Like a late 401 for a request sent before the refresh: the token it names is no longer
        // in use, so nothing changes.
        auth().tokenRejected(old);
        QCOMPARE(token(), current);
        QCOMPARE(m_cloud.auth().tokenRequests(), 2);
        // The clock still allows this token, so only the rejection can cause the third request:
        // sign-in, expiry, rejection.
        auth().tokenRejected(current);
        QVERIFY(token() != current);
        QCOMPARE(m_cloud.auth().tokenRequests(), 3);
    }

    // A refresh that answers after sign-out stores nothing.
    void signOutDuringRefresh()
    {
        QCOMPARE(signIn(), u"ok"_s);
        m_session->account.now += 3600;
        Outcome outcome;
        trackToken(auth().accessToken(), &outcome);
        // Runs before the event loop can deliver the refresh reply, so the reply meets a
        // signed-out account.
        auth().signOut();
        QCOMPARE(wait(outcome), u"error: Sign in to Quillmere first."_s);
        // The refresh did reach the service, which shows that its answer was discarded rather than
        // never asked for.
        QCOMPARE(m_cloud.auth().tokenRequests(), 2);
        QVERIFY(!auth().isSignedIn());
        QVERIFY(!m_session->account.defaults.contains(stored(u"cloudTokenExpiry"_s)));
    }
};

QM_TEST(CloudAuthTest)
#include "auth.moc"
