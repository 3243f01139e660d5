#include "app/QuillmereApp.h"

#include "app/AccessibleViews.h"
#include "app/AppIcon.h"
#include "app/AppCommands.h"
#include "app/QuitPath.h"
#include "app/StartupMark.h"
#include "core/appstore/ChangeTotals.h"
#include "core/appstore/Notifier.h"
#include "core/failure/Failure.h"
#include "features/cloud/CloudProjectView.h"
#include "features/cloud/CloudSidebarSection.h"
#include "features/window/MainWindow.h"
#include "features/window/Sidebar.h"
#include "shared/components/AfterFirstPaint.h"
#include "shared/components/UiLog.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/Keychain.h"
#include "platform/ApplicationActivity.h"
#include "platform/NotificationPermission.h"
#include "platform/SecretServiceStore.h"
#include "platform/gui/ActiveWindowSync.h"
#include "platform/gui/ScreenFit.h"
#include "platform/gui/SignInDialog.h"
#include "platform/UserNotificationCenter.h"
#include "shared/cloud/MCPClient.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

QuillmereApp::QuillmereApp()
{
    AccessibleViews::install();
    ApplicationActivity::setQuery([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    ActiveWindowSync::install();
    m_store = std::make_unique<AppStore>();
    // A store installed before the app starts (the tests' own) stays in use.
    if (!Keychain::installed()) {
        m_secrets = std::make_unique<SecretServiceStore>(QString::fromLatin1(CloudConfig::bundleIdentifier));
        Keychain::install(m_secrets.get());
    }
    m_cloud = std::make_unique<CloudStore>();
    CloudStore* cloud = m_cloud.get();
    if (m_secrets) {
        // The keyring answers later: the store starts signed out and follows once the tokens are in.
        connect(m_secrets.get(), &SecretServiceStore::loaded, cloud, [cloud] { cloud->syncSignedIn(); });
        connect(m_secrets.get(), &SecretServiceStore::failed, cloud,
                [cloud](const QString& sentence) { cloud->setNotice(sentence); });
    }
    // The store starts nothing by itself: asking for the notification permission wakes the
    // service early.
    NotificationPermission::request();
    // The browser's return from the sign-in, forwarded by a later start of the app.
    m_router = std::make_unique<LinkRouter>(*m_store,
                                            [](const QString& url) { CloudAuth::shared().handleRedirect(QUrl(url)); });
    connect(&CloudAuth::shared(), &CloudAuth::browserOpened, this, &QuillmereApp::showSignInDialog);
    connect(&CloudAuth::shared(), &CloudAuth::signInFinished, this, [this] {
        if (m_signInDialog)
            m_signInDialog->done(QDialog::Accepted);
    });

    connect(&UserNotificationCenter::shared(), &UserNotificationCenter::clicked, this,
            &QuillmereApp::notificationClicked);

    m_window = std::make_unique<MainWindow>(*m_store, m_cloud.get());
    AppStore* store = m_store.get();
    m_window->sidebar()->setCloudSection([store, cloud] { return new CloudSidebarSection(*store, *cloud); });
    m_window->setCloudDetailFactory([cloud](AppStore& store, const QString& projectID) {
        auto* view = new CloudProjectView(store, *cloud, MCPClient::shared(), projectID);
        return MainWindow::CloudDetail{view, view->toolBar()};
    });
    m_quit = new QuitPath(*m_store, m_window.get(), this);
    // The login shell's probe for the agents' sign-in states and the git reads for every
    // workspace's +/− start processes that the first frame does not need: they follow it,
    // behind the rest of what waited for it.
    AfterFirstPaint::run(m_window.get(), [store] {
        // Every window, and those opened later, takes the application's icon.
        QApplication::setWindowIcon(AppIcon::icon());
        QTimer::singleShot(0, store, [store] {
            Failure::detach(store->refreshStatuses(), lcUi(), u"refreshing the agents' states failed"_s);
            store->changeTotals().refreshAll();
        });
    });
    MainWindow* window = m_window.get();
    AppCommands::Actions actions;
    actions.openSettings = [window] { window->openSettings(); };
    actions.quit = [this] { m_quit->requestQuit(); };
    actions.sidebarShown = [window] { return window->sidebarShown(); };
    AppCommands::install(m_window->menuBar(), *m_store, std::move(actions));
}

QuillmereApp::~QuillmereApp()
{
    // The window's views hold the store: they go first.
    m_window.reset();
    m_cloud.reset();
    if (m_secrets)
        Keychain::install(nullptr);
}

QSize QuillmereApp::initialSize(const QSize& available)
{
    return MainWindow::kDefaultSize.boundedTo(available);
}

void QuillmereApp::start(const QStringList& links)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_window->restoreFrame(screen ? initialSize(screen->availableGeometry().size()) : MainWindow::kDefaultSize);
    if (m_secrets) {
        // The keyring's libraries load with its first job, and the first frame needs no token.
        SecretServiceStore* secrets = m_secrets.get();
        AfterFirstPaint::run(m_window.get(), [secrets] {
            const QUrl origin = CloudConfig::origin();
            secrets->load({CloudAuth::storedName(u"access_token"_s, origin),
                           CloudAuth::storedName(u"refresh_token"_s, origin)});
        });
    }
    // Watched after the keyring's read so that it is told of the paint first.
    StartupMark::watch(m_window.get());
    ScreenFit::fitWhenFramed(m_window.get());
    m_window->show();
    m_router->route(links);
}

void QuillmereApp::open(const QStringList& urls)
{
    m_router->route(urls);
    bringForward();
}

void QuillmereApp::notificationClicked(const QVariantMap& userInfo)
{
    // A click that names no live workspace still brings the application forward.
    Notifier::open(*m_store, userInfo);
    bringForward();
}

void QuillmereApp::showSignInDialog(const QUrl& link)
{
    if (m_signInDialog)
        m_signInDialog->done(QDialog::Accepted);
    // Over the window the sign-in was started from: the settings window or the main window.
    QWidget* over = QApplication::activeWindow();
    if (!over || over->isHidden())
        over = m_window.get();
    auto* dialog = new SignInDialog(link, QString::fromLatin1(CloudConfig::bundleIdentifier),
                                    u"quillmere.desktop"_s, over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Browsers report no cancel: closing this dialog is the user's.
    connect(dialog, &QDialog::rejected, &CloudAuth::shared(), &CloudAuth::cancelSignIn);
    m_signInDialog = dialog;
    dialog->show();
}

void QuillmereApp::bringForward()
{
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
