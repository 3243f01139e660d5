#pragma once

#include "core/appstore/AppStore.h"
#include "core/appstore/LinkRouter.h"
#include "platform/gui/SignInDialog.h"
#include "shared/cloud/CloudStore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class MainWindow;
class QuitPath;
class SecretServiceStore;

// The running application once QApplication exists: the store and the cloud account,
// the links it follows, the main window with its menus, and the way out. A clicked
// notification and a later start's links both bring the window forward.
class QuillmereApp : public QObject {
    Q_OBJECT
public:
    QuillmereApp();
    ~QuillmereApp() override;

    AppStore& store() { return *m_store; }
    CloudStore& cloud() { return *m_cloud; }
    MainWindow& window() { return *m_window; }
    QuitPath& quitPath() { return *m_quit; }

    // Shows the window at its default size, as much of it as the screen holds, and
    // follows the links the application was started with.
    void start(const QStringList& links);

    // Links handed over by a later start (none: it only wants to see the window).
    void open(const QStringList& urls);
    // The user clicked one of our notifications.
    void notificationClicked(const QVariantMap& userInfo);

    // The window's first size on a screen with that much room.
    static QSize initialSize(const QSize& available);

    // The dialog that waits for the browser sign-in, while one is shown.
    SignInDialog* signInDialog() const { return m_signInDialog; }

private:
    void bringForward();
    void showSignInDialog(const QUrl& link);

    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<SecretServiceStore> m_secrets;
    std::unique_ptr<CloudStore> m_cloud;
    std::unique_ptr<LinkRouter> m_router;
    std::unique_ptr<MainWindow> m_window;
    QuitPath* m_quit;
    QPointer<SignInDialog> m_signInDialog;
};
