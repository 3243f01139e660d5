/*
 * Drives a local fake of the cloud service over HTTP and checks the sign-in behaviour that a
 * client depends on. One server is started before the first test and reset before each, and an
 * environment variable makes CloudConfig hand out its addresses. A sign-in test registers a
 * client, authorizes it to get a code out of the redirect, and trades that code at the token
 * endpoint, so each step needs the result of the one before. Two tests leave that path: one calls
 * the form decoder directly, the other runs the fake as a separate process.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeCloud.h"

#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/FormEncoding.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// What came back from one request. A default one, with status 0, stands for no answer in time, so
// a check for a real HTTP status fails on it.
struct Exchange {
    int status = 0;
    QByteArray body;
    QUrl location;
    // A body that is not a JSON object gives an empty object here, and lookups in it give empty
    // strings, so tests compare the status first.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Registration, the authorize request and the token request all send this same text, and
// authorize() also looks for it at the start of the redirect. Nothing opens it.
const QString redirectURI = u"app.quillmere.desktop:/oauth/callback"_s;
const QString scope = u"openid profile email offline_access"_s;
// 43 characters, the shortest verifier PKCE allows. authorize() sends its hash and codeForm() the
// text itself, so both have to use this one constant.
const QString verifier = u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s;

} // namespace

// The fake service's sign-in side, as later sign-in code and the fake-cloud program rely on it.
class FakeServiceTest : public QObject {
    Q_OBJECT

    FakeCloud m_cloud;
    QNetworkAccessManager m_network;

    Exchange send(QNetworkRequest request, const QByteArray& method, const QByteArray& body = {})
    {
        // Qt 6 would otherwise follow the redirect itself, and authorize() could not read the 302
        // and its Location.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, EventWait::defaultTimeoutMs))
            return {};
        // The body and headers are copied out while the reply still exists, so the returned value
        // does not depend on it.
        Exchange out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                     reply->header(QNetworkRequest::LocationHeader).toUrl()};
        reply->deleteLater();
        return out;
    }

    Exchange post(const QUrl& url, const QByteArray& type, const QByteArray& body)
    {
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", type);
        return send(request, "POST", body);
    }

    Exchange tokenRequest(const FormEncoding::Pairs& form)
    {
        return post(CloudConfig::token(), "application/x-www-form-urlencoded", FormEncoding::encode(form));
    }

    // Registers a public client: with the auth method "none" there is no client secret, and later
    // token requests carry just the client id and the verifier. An answer other than 201 gives an
    // empty id.
    QString registerClient()
    {
        QJsonObject body;
        body.insert(u"client_name"_s, QString::fromLatin1(CloudConfig::clientName));
        body.insert(u"redirect_uris"_s, QJsonArray{redirectURI});
        body.insert(u"grant_types"_s, QJsonArray{u"authorization_code"_s, u"refresh_token"_s});
        body.insert(u"response_types"_s, QJsonArray{u"code"_s});
        body.insert(u"token_endpoint_auth_method"_s, u"none"_s);
        body.insert(u"application_type"_s, u"native"_s);
        body.insert(u"scope"_s, scope);
        const Exchange reply = post(CloudConfig::registration(), "application/json",
                                    QJsonDocument(body).toJson(QJsonDocument::Compact));
        return reply.status == 201 ? reply.json().value(u"client_id"_s).toString() : QString();
    }

    // The redirect's query items after authorizing with a challenge made from the verifier.
    QUrlQuery authorize(const QString& clientID, const QString& state)
    {
        // The S256 challenge is the SHA-256 of the verifier in URL-safe base64 without padding: 32
        // bytes make 43 characters once the closing "=" is dropped. Padding or the ordinary
        // alphabet would give a text that does not match.
        const QString challenge = QString::fromLatin1(
            QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QUrlQuery query;
        const QList<QPair<QString, QString>> items{
            {u"response_type"_s, u"code"_s}, {u"client_id"_s, clientID}, {u"redirect_uri"_s, redirectURI},
            {u"scope"_s, scope}, {u"state"_s, state}, {u"code_challenge"_s, challenge},
            {u"code_challenge_method"_s, u"S256"_s}, {u"resource"_s, CloudConfig::mcp().toString()},
            {u"prompt"_s, u"consent"_s}};
        query.setQueryItems(items);
        QUrl url = CloudConfig::authorize();
        url.setQuery(query);
        const Exchange reply = send(QNetworkRequest(url), "GET");
        // The "?" in the prefix keeps a longer path such as "/oauth/callback2" from passing. A
        // refusal gives an empty query, whose items all read as empty strings.
        if (reply.status != 302 || !reply.location.toString().startsWith(redirectURI + u'?'))
            return {};
        return QUrlQuery(reply.location);
    }

    // The form that fits what authorize() asked for, field by field. codeBindings() spoils one
    // field of it at a time, so it has to be right in all the others.
    FormEncoding::Pairs codeForm(const QString& clientID, const QString& code)
    {
        return {{u"grant_type"_s, u"authorization_code"_s}, {u"code"_s, code}, {u"redirect_uri"_s, redirectURI},
                {u"client_id"_s, clientID}, {u"code_verifier"_s, verifier},
                {u"resource"_s, CloudConfig::mcp().toString()}};
    }

    FormEncoding::Pairs refreshForm(const QString& clientID, const QString& refresh)
    {
        return {{u"grant_type"_s, u"refresh_token"_s}, {u"refresh_token"_s, refresh}, {u"client_id"_s, clientID},
                {u"resource"_s, CloudConfig::mcp().toString()}};
    }

private slots:
    // The server has to run before its origin is put into the environment. The last check proves
    // that CloudConfig reads the variable, as otherwise the tests would talk to some other
    // address.
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        qputenv("QUILLMERE_CLOUD_HOST", m_cloud.origin().toEncoded());
        QCOMPARE(CloudConfig::origin(), m_cloud.origin());
    }

    // Qt calls this before each test and each data row. knobs() depends on it, as it leaves its
    // outcomes switched when it ends.
    void init() { m_cloud.reset(); }

    void codesAreSingleUseAndRefreshTokensRotate()
    {
        const QString client = registerClient();
        QVERIFY(!client.isEmpty());
        const QUrlQuery callback = authorize(client, u"state-1"_s);
        QCOMPARE(callback.queryItemValue(u"state"_s), u"state-1"_s);
        const QString code = callback.queryItemValue(u"code"_s);
        QVERIFY(!code.isEmpty());

        const Exchange tokens = tokenRequest(codeForm(client, code));
        QCOMPARE(tokens.status, 200);
        const QString access = tokens.json().value(u"access_token"_s).toString();
        const QString refresh = tokens.json().value(u"refresh_token"_s).toString();
        QCOMPARE(tokens.json().value(u"expires_in"_s).toInt(), 3600);
        QVERIFY(m_cloud.auth().isAccessToken(access));

        // The form is the same as the one that just succeeded, so the code's earlier use is the
        // one thing that can explain the refusal.
        const Exchange again = tokenRequest(codeForm(client, code));
        QCOMPARE(again.status, 400);
        QCOMPARE(again.json().value(u"error"_s).toString(), u"invalid_grant"_s);

        const Exchange rotated = tokenRequest(refreshForm(client, refresh));
        QCOMPARE(rotated.status, 200);
        QVERIFY(rotated.json().value(u"refresh_token"_s).toString() != refresh);
        // Sends the first refresh token again after it was exchanged for a new one: rotation has
        // to retire the old token, not merely add another.
        const Exchange reused = tokenRequest(refreshForm(client, refresh));
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.json().value(u"error"_s).toString(), u"invalid_grant"_s);
    }

    // A code is bound to what it was issued for; each mismatch spends it and is refused.
    void codeBindings_data()
    {
        // Each row names one form field and the wrong value to put in it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // As long as the real verifier, so the refusal comes from the mismatch and not from the
        // length.
        QTest::newRow("other verifier") << u"code_verifier"_s << u"x"_s.repeated(43);
        QTest::newRow("other redirect") << u"redirect_uri"_s << u"app.quillmere.desktop:/other"_s;
        QTest::newRow("other resource") << u"resource"_s << CloudConfig::origin().toString() + u"/other"_s;
    }

    void codeBindings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString client = registerClient();
        const QString code = authorize(client, u"s"_s).queryItemValue(u"code"_s);
        FormEncoding::Pairs form = codeForm(client, code);
        for (auto& pair : form) {
            if (pair.first == key)
                pair.second = value;
        }
        const Exchange refused = tokenRequest(form);
        QCOMPARE(refused.status, 400);
        QVERIFY(!refused.json().value(u"error_description"_s).toString().isEmpty());
        // This form is right in every field and would be accepted with an unused code, so a 400
        // shows that the failed try used the code up.
        QCOMPARE(tokenRequest(codeForm(client, code)).status, 400);
    }

    // Switches the fake's prepared outcomes one after another. An outcome stays until it is set
    // again, which is why authorizing goes back to "code" before the token outcomes are tried.
    void knobs()
    {
        const QString client = registerClient();
        m_cloud.auth().authorizeOutcome = FakeCloudAuth::AuthorizeOutcome::errorDescription;
        QUrlQuery callback = authorize(client, u"s"_s);
        // Full decoding turns any percent escapes in the redirect back into plain text for the
        // comparison.
        QCOMPARE(callback.queryItemValue(u"error_description"_s, QUrl::FullyDecoded), u"The user said no."_s);
        QVERIFY(!callback.hasQueryItem(u"code"_s));
        m_cloud.auth().authorizeOutcome = FakeCloudAuth::AuthorizeOutcome::wrongState;
        // The state "s" comes back as "sx", which gives a client that compares states something to
        // refuse.
        QCOMPARE(authorize(client, u"s"_s).queryItemValue(u"state"_s), u"sx"_s);

        m_cloud.auth().authorizeOutcome = FakeCloudAuth::AuthorizeOutcome::code;
        m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome::noRefreshToken;
        const Exchange tokens = tokenRequest(codeForm(client, authorize(client, u"s"_s).queryItemValue(u"code"_s)));
        QCOMPARE(tokens.status, 200);
        QVERIFY(!tokens.json().contains(u"refresh_token"_s));
        m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome::created201;
        // Authorizes again rather than using the earlier code, which was spent by the exchange
        // above.
        QCOMPARE(tokenRequest(codeForm(client, authorize(client, u"s"_s).queryItemValue(u"code"_s))).status, 201);
    }

    void strictFormDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        // Covers a space, a slash, a letter outside ASCII, a character outside the 16-bit range
        // and an empty value, so that encoder and decoder are shown to agree on them.
        QTest::newRow("encoder's output") << FormEncoding::encode({{u"a"_s, u"x y/é\U0001F600"_s}, {u"b"_s, {}}})
                                          << true;
        QTest::newRow("repeated key") << QByteArray("a=1&a=2") << false;
        // "G" is no hex digit, and in the next row the second digit is missing. Both have to
        // refuse the whole body instead of passing the text through.
        QTest::newRow("broken escape") << QByteArray("a=%G1") << false;
        QTest::newRow("cut escape") << QByteArray("a=%4") << false;
        QTest::newRow("no key") << QByteArray("=1") << false;
        QTest::newRow("no equals") << QByteArray("a") << false;
    }

    void strictFormDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const auto form = FakeCloudAuth::decodeForm(body);
        QCOMPARE(form.has_value(), accepted);
        // The value may be read only when the decoder accepted the body, as a refusal leaves the
        // optional empty.
        if (accepted)
            QCOMPARE(form->value(u"a"_s), u"x y/é\U0001F600"_s);
    }

    // The program prints its origin, logs each request without secrets, and ends with its input.
    void fakeCloudProgram()
    {
        QProcess program;
        program.start(QString::fromUtf8(QUILLMERE_FAKE_CLOUD), {});
        QVERIFY(program.waitForStarted(EventWait::defaultTimeoutMs));
        // Waits for a whole line, since readLine() returns at once with whatever is there. The
        // origin has to be read before anything can be sent.
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), EventWait::defaultTimeoutMs);
        const QUrl origin(QString::fromUtf8(program.readLine().trimmed()));
        QCOMPARE(origin.host(), u"127.0.0.1"_s);

        QNetworkRequest request(origin.resolved(QUrl(u"/api/auth/oauth2/token"_s)));
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        // The bearer, the code and the verifier all contain "secret", so a single search of the
        // log line covers the three of them.
        request.setRawHeader("Authorization", "Bearer secret-bearer");
        send(request, "POST", "grant_type=authorization%5Fcode&code=secret-code&code_verifier=secret-verifier");
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), EventWait::defaultTimeoutMs);
        const QString line = QString::fromUtf8(program.readLine());
        // The path and the field's name have to stay readable while its value is replaced, so an
        // empty log line would not pass.
        QVERIFY2(line.contains(u"/api/auth/oauth2/token"_s) && line.contains(u"code=<redacted>"_s), qPrintable(line));
        QVERIFY2(!line.contains(u"secret"_s), qPrintable(line));

        // Closing the program's input is the signal to end. If an earlier check fails and returns,
        // the QProcess destructor kills the program instead.
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(program.exitCode(), 0);
    }
};

QM_TEST(FakeServiceTest)
#include "fakeservice.moc"
