/*
 * Tests browser sign-in at two depths. The first test builds the receiving side by hand from
 * CloudAuth, LinkRouter and SingleInstance, and lets a real xdg-open bring the address back
 * through a second process. The second uses a whole QuillmereApp, records the launch instead of
 * opening it, and passes the address to the app directly. Both talk to one FakeCloud, whose origin
 * is put in the environment before either test runs.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeCloud.h"
#include "RecordingLauncher.h"
#include "StoreFixture.h"

#include "app/QuillmereApp.h"
#include "features/window/MainWindow.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/LinkRouter.h"
#include "platform/Launcher.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/InMemorySecretStore.h"
#include "shared/cloud/Keychain.h"

#include <QCoroTask>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString appProgram = QString::fromUtf8(QUILLMERE_APP);

// canonicalPath resolves the two steps up from the fixtures folder, and gives an empty string if
// that folder does not exist.
QString repositoryRoot() { return QDir(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/../.."_s).canonicalPath(); }

// Plays the browser as far as the service's redirect, then hands the return address to
// the desktop's URL opener, as a browser does with a scheme it does not know.
class DesktopBrowser : public Launcher {
public:
    // Takes over as the shared launcher for its own lifetime, so it must be constructed before the
    // sign-in that should reach it.
    DesktopBrowser() : m_previous(&Launcher::shared()) { Launcher::setShared(this); }
    ~DesktopBrowser() override
    {
        // The earlier launcher goes back first; openers still running are then killed and waited
        // for, so that no QProcess is deleted while its program runs.
        Launcher::setShared(m_previous);
        for (QProcess* opener : std::as_const(m_openers)) {
            if (opener->state() != QProcess::NotRunning) {
                opener->kill();
                opener->waitForFinished(-1);
            }
            delete opener;
        }
    }

    // One Location header for each finished request, in order of arrival.
    QStringList returned;
    // Also true while no opener has been started, so it means something only once returned has an
    // entry.
    bool openersDone() const
    {
        for (QProcess* opener : m_openers) {
            if (opener->state() != QProcess::NotRunning)
                return false;
        }
        return true;
    }

protected:
    bool launch(const QString& program, const QStringList& arguments) override
    {
        // Accepts just the form used to open an address, xdg-open with one argument; anything else
        // is reported as a failed launch.
        if (program != u"xdg-open"_s || arguments.size() != 1)
            return false;
        QNetworkRequest request(QUrl::fromEncoded(arguments.first().toLatin1()));
        // Qt would otherwise try to follow the redirect itself, and the Location header read below
        // is the very thing wanted.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            // The reply is still emitting its signal here, so its deletion is left to the event
            // loop.
            reply->deleteLater();
            const QString location = QString::fromLatin1(reply->rawHeader("Location"));
            returned.append(location);
            // Has no parent; the list owns it and the destructor deletes it.
            auto* opener = new QProcess;
            opener->setProcessChannelMode(QProcess::ForwardedChannels);
            opener->start(u"xdg-open"_s, {location});
            m_openers.append(opener);
        });
        // Reports success once the request is under way; the redirect arrives later through the
        // event loop.
        return true;
    }
    bool launchIn(const QString&, const QStringList&, const QString&) override { return false; }

private:
    Launcher* m_previous;
    QNetworkAccessManager m_network;
    QList<QProcess*> m_openers;
};

// Turns the end of a task into text a test can poll: empty while it runs, then "ok" or the error's
// message. The task is held by value in the coroutine, but outcome is a plain pointer and must
// outlive it.
QCoro::Task<> track(QCoro::Task<> task, std::optional<QString>* outcome)
{
    try {
        co_await std::move(task);
        *outcome = u"ok"_s;
    } catch (const CloudError& error) {
        *outcome = u"error: "_s + error.message();
    }
}

} // namespace

// The whole way back from the browser: the desktop entry makes xdg-open start the real
// application with the return address, which hands it to the running instance, here this
// test, whose router gives it to the waiting sign-in.
class SignInAppTest : public QObject {
    Q_OBJECT

    FakeCloud m_cloud;
    QTemporaryDir m_folder;

private slots:
    // A skip here skips every test in the class. The order counts: the fake cloud must be running
    // before its origin is exported, and the handler must be registered before xdg-open is used.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty()
            || QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
            QSKIP("xdg-utils is not installed");
        // Without a display, xdg-open hands addresses to text browsers only.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            QSKIP("xdg-open reaches desktop entries only in a graphical session (scripts/test runs one)");
        QVERIFY(m_folder.isValid());
        QVERIFY(m_cloud.start());
        qputenv("QUILLMERE_CLOUD_HOST", m_cloud.origin().toEncoded());
        // Confirms that the environment variable took effect, so that the tests talk to the fake
        // service.
        QCOMPARE(CloudConfig::origin(), m_cloud.origin());

        QProcess install;
        install.start(repositoryRoot() + u"/scripts/desktop-entry"_s, {appProgram});
        QVERIFY(install.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(install.exitCode(), 0);
        QProcess query;
        // Asks the desktop which entry handles the return scheme; with a different answer, the
        // address would go to another program.
        query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s,
                                    u"x-scheme-handler/"_s + QString::fromLatin1(CloudConfig::bundleIdentifier)});
        QVERIFY(query.waitForFinished(EventWait::defaultTimeoutMs));
        QCOMPARE(query.readAll().trimmed(), QByteArray("quillmere.desktop"));
    }

    void signInReturnsThroughTheDesktop()
    {
        UserDefaults defaults(m_folder.filePath(u"defaults.conf"_s));
        InMemorySecretStore secrets;
        SecretStore* isolated = Keychain::installed();
        Keychain::install(&secrets);
        CloudAuth auth(defaults);
        AppStore store;
        int dropped = 0;
        // handleRedirect returns false for an address that no sign-in takes, and dropped counts
        // those.
        LinkRouter router(store, [&auth, &dropped](const QString& url) {
            if (!auth.handleRedirect(QUrl(url)))
                ++dropped;
        });
        SingleInstance instance;
        // This process has to be the primary instance, or the application started by xdg-open
        // would hand the address to some other one.
        QCOMPARE(instance.start({}), SingleInstance::Start::primary);
        connect(&instance, &SingleInstance::opened, this, [&router](const QStringList& urls) { router.route(urls); });

        // A return with no sign-in waiting is dropped.
        router.route(CloudAuth::redirectURI() + u"?code=stray&state=stray"_s);
        // The stray return moves the count from 0 to 1. It must still be 1 after the sign-in,
        // which shows that the real return was accepted.
        QCOMPARE(dropped, 1);

        {
            DesktopBrowser browser;
            std::optional<QString> outcome;
            // The returned task can be discarded because a QCoro task starts at once and runs on
            // without its handle.
            track(auth.signIn(), &outcome);
            QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), EventWait::defaultTimeoutMs);
            QCOMPARE(*outcome, u"ok"_s);
            QCOMPARE(browser.returned.size(), 1);
            QVERIFY(browser.returned.first().startsWith(CloudAuth::redirectURI() + u'?'));
            // Leaving this block kills openers that still run, so they are given time to end by
            // themselves.
            QTRY_VERIFY_WITH_TIMEOUT(browser.openersDone(), EventWait::defaultTimeoutMs);
        }
        QVERIFY(auth.isSignedIn());
        QCOMPARE(dropped, 1);
        QCOMPARE(m_cloud.auth().tokenRequests(), 1);
        // The token is stored under a name that includes the service's origin; the fake then
        // confirms that it issued this very value.
        const std::optional<QString> token = Keychain::get(CloudAuth::storedName(u"access_token"_s, m_cloud.origin()));
        QVERIFY(token && m_cloud.auth().isAccessToken(*token));
        Keychain::install(isolated);
    }

    // The app shows the waiting dialog over its window while the browser is out; Cancel
    // ends the sign-in without a sentence, and the browser's return closes the dialog.
    void appWaitsInItsDialog()
    {
        StoreFixture::reset();
        // The fake is shared by the whole class, and the test before leaves one token request on
        // it, which would spoil the count of 0 expected after Cancel.
        m_cloud.reset();
        RecordingLauncher launcher;
        QuillmereApp app;
        app.window().show();
        CloudStore& cloud = app.cloud();

        bool done = false;
        // Sets the flag only when the task ends without an exception. The task and the pointer are
        // parameters, so the coroutine keeps its own copies.
        auto run = [](QCoro::Task<> task, bool* finished) -> QCoro::Task<> {
            co_await std::move(task);
            *finished = true;
        };
        run(cloud.signIn(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(app.signInDialog() != nullptr, EventWait::defaultTimeoutMs);
        QCOMPARE(app.signInDialog()->parentWidget(), &app.window());
        QCOMPARE(app.signInDialog()->windowModality(), Qt::WindowModal);
        QCOMPARE(launcher.launches.size(), 1);
        // The dialog must offer the same address the browser was given, compared in encoded form
        // so that escaping counts too.
        QCOMPARE(QString::fromLatin1(app.signInDialog()->link().toEncoded()), launcher.launches.first().arguments.first());
        app.signInDialog()->findChild<QPushButton*>(u"cancel"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(app.signInDialog() == nullptr, EventWait::defaultTimeoutMs);
        // A cancelled sign-in is not an error: the store ends signed out with no error set, and no
        // token was asked for.
        QVERIFY(!cloud.error());
        QVERIFY(!cloud.signedIn());
        QCOMPARE(m_cloud.auth().tokenRequests(), 0);

        // Cleared again, since the true left from the cancelled round would end the next wait at
        // once.
        done = false;
        run(cloud.signIn(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(app.signInDialog() != nullptr, EventWait::defaultTimeoutMs);
        // The recorder keeps the first round's launch, so the total is 2 and the new address is
        // the last one.
        QCOMPARE(launcher.launches.size(), 2);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(launcher.launches.last().arguments.first()));
        // Keeps the redirect unfollowed, so that its Location can be passed to the app by hand.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), EventWait::defaultTimeoutMs);
        app.open({QString::fromLatin1(reply->rawHeader("Location"))});
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(app.signInDialog() == nullptr, EventWait::defaultTimeoutMs);
        QVERIFY(cloud.signedIn());
        // Read without a further wait, so the projects have to be loaded by the time the sign-in
        // is done and its dialog gone.
        QCOMPARE(cloud.projects().size(), 3);
    }
};

QM_TEST(SignInAppTest)
#include "signin.moc"
