/*
 * Checks the addresses CloudConfig builds on the service's origin, and which overrides it accepts
 * as an origin. The address tests share values made once per process, so initTestCase() must set
 * the environment before the first of them is read. The origins table calls originFrom() with its
 * own text and does not depend on that state.
 */
#include "TestRegistry.h"

#include "shared/cloud/CloudConfig.h"

#include <QTest>

using namespace Qt::StringLiterals;

class CloudConfigTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The addresses are made once, on first use, from the environment.
        qputenv("QUILLMERE_CLOUD_HOST", "http://127.0.0.1:8765");
    }

    void mcpEndpointUsesTheOverride()
    {
        QCOMPARE(CloudConfig::mcp(), QUrl(u"http://127.0.0.1:8765/functions/v1/mcp"_s));
        // Changed after first use, this must have no effect: all addresses have to stay on one
        // origin while the process runs.
        qputenv("QUILLMERE_CLOUD_HOST", "https://elsewhere.example");
        QCOMPARE(CloudConfig::mcp().toString(), u"http://127.0.0.1:8765/functions/v1/mcp"_s);
    }

    void serviceAddresses()
    {
        QCOMPARE(CloudConfig::authorize().toString(), u"http://127.0.0.1:8765/api/auth/oauth2/authorize"_s);
        QCOMPARE(CloudConfig::token().toString(), u"http://127.0.0.1:8765/api/auth/oauth2/token"_s);
        QCOMPARE(CloudConfig::registration().toString(), u"http://127.0.0.1:8765/api/auth/oauth2/register"_s);
        QCOMPARE(CloudConfig::webRoot().toString(), u"http://127.0.0.1:8765/"_s);
        QCOMPARE(CloudConfig::projectPage(u"p-1"_s)->toString(), u"http://127.0.0.1:8765/?project=p-1"_s);
        // An id with a space gives no address at all, rather than an encoded one.
        QCOMPARE(CloudConfig::projectPage(u"a b"_s), std::nullopt);
    }

    void origins_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("origin");

        // A refused override is not an error: it yields the default origin, so the refused rows
        // expect this value.
        const QString fallback = QString::fromLatin1(CloudConfig::defaultOrigin);
        QTest::newRow("unset") << QString() << fallback;
        QTest::newRow("bare host") << u"cloud.example.com"_s << u"https://cloud.example.com"_s;
        // Read as a URL, the text before the colon would be a scheme, so host and port must be
        // recognised first.
        QTest::newRow("bare host and port") << u"cloud.example.com:8443"_s << u"https://cloud.example.com:8443"_s;
        QTest::newRow("https with slash") << u"https://cloud.example.com/"_s << u"https://cloud.example.com"_s;
        // Plain http is accepted for loopback hosts, while the remote ones below fall back.
        QTest::newRow("http loopback") << u"http://localhost:9000"_s << u"http://localhost:9000"_s;
        QTest::newRow("http ipv6 loopback") << u"http://[::1]:9000"_s << u"http://[::1]:9000"_s;
        QTest::newRow("http loopback range") << u"http://127.3.2.1:9000"_s << u"http://127.3.2.1:9000"_s;
        // The short form 127.1 is written out in full in the result.
        QTest::newRow("http short loopback") << u"http://127.1:9000"_s << u"http://127.0.0.1:9000"_s;
        QTest::newRow("http mapped loopback") << u"http://[::ffff:127.0.0.1]"_s << u"http://[::ffff:127.0.0.1]"_s;
        QTest::newRow("http mapped remote refused") << u"http://[::ffff:10.0.0.1]"_s << fallback;
        QTest::newRow("http any address refused") << u"http://0.0.0.0:9000"_s << fallback;
        // Starts like a loopback address but is an ordinary name, so a prefix test would get it
        // wrong.
        QTest::newRow("http loopback-like name refused") << u"http://127.0.0.1.example.com"_s << fallback;
        QTest::newRow("http remote refused") << u"http://cloud.example.com"_s << fallback;
        QTest::newRow("other scheme refused") << u"ftp://cloud.example.com"_s << fallback;
        // A lone slash is dropped, as above, but a real path refuses the whole override instead of
        // being cut off.
        QTest::newRow("path refused") << u"https://cloud.example.com/api"_s << fallback;
        QTest::newRow("user info refused") << u"https://me@cloud.example.com"_s << fallback;
        QTest::newRow("query refused") << u"https://cloud.example.com?x=1"_s << fallback;
    }

    void origins()
    {
        QFETCH(QString, override);
        QFETCH(QString, origin);
        QCOMPARE(CloudConfig::originFrom(override).toString(), origin);
    }
};

QM_TEST(CloudConfigTest)
#include "config.moc"
