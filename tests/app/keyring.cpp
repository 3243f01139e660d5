#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeCloud.h"
#include "RecordingLauncher.h"
#include "StoreFixture.h"
#include "TestIsolation.h"

#include "app/QuillmereApp.h"
#include "platform/SecretServiceStore.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/Keychain.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The application without a keyring: it says so at start, and a sign-in still works for
// this run, with the keyring's refusal as the account's error and no token on disk.
class KeyringAppTest : public QObject {
    Q_OBJECT

    FakeCloud m_cloud;

private slots:
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        qputenv("QUILLMERE_CLOUD_HOST", m_cloud.origin().toEncoded());
        QCOMPARE(CloudConfig::origin(), m_cloud.origin());
        // No session bus at all, so no Secret Service; the app's own keyring store, not the tests'.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(u"unix:path="_s + TestIsolation::root() + u"/no-bus"_s));
        Keychain::install(nullptr);
        StoreFixture::reset();
    }

    void withoutKeyring()
    {
        RecordingLauncher launcher;
        QuillmereApp app;
        CloudStore& cloud = app.cloud();
        // Nobody ever signed in here: a keyring that does not answer is no news yet.
        QSignalSpy notices(&cloud, &CloudStore::noticeChanged);
        QVERIFY(!cloud.signedIn());

        bool done = false;
        auto run = [](QCoro::Task<> task, bool* finished) -> QCoro::Task<> {
            co_await std::move(task);
            *finished = true;
        };
        run(cloud.signIn(), &done);
        QTRY_COMPARE_WITH_TIMEOUT(launcher.launches.size(), 1, EventWait::defaultTimeoutMs);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(launcher.launches.first().arguments.first()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), EventWait::defaultTimeoutMs);
        app.open({QString::fromLatin1(reply->rawHeader("Location"))});
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);

        QVERIFY(cloud.signedIn());
        QCOMPARE(cloud.projects().size(), 3);
        // Said once, at the sign-in, as a notice rather than a failure.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.notice(), SecretServiceStore::writeFailure(), EventWait::defaultTimeoutMs);
        QCOMPARE(notices.size(), 1);
        QVERIFY(!cloud.error());
        const std::optional<QString> token = Keychain::get(CloudAuth::storedName(u"refresh_token"_s, m_cloud.origin()));
        QVERIFY(token);
        QDirIterator files(TestIsolation::root(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains(token->toUtf8()), qPrintable(file.fileName()));
        }
    }
};

QM_TEST(KeyringAppTest)
#include "keyring.moc"
