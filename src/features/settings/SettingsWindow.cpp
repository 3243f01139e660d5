/*
 * Keeps a single settings window that outlives being closed and is shown again on the next
 * request. present() makes or reuses it, ties its life to the store, the account and the
 * application, and brings it to the front; the constructor fills the tabs, and restyle() sets
 * their icons again when the appearance changes.
 */
#include "features/settings/SettingsWindow.h"

#include "core/appstore/AppStore.h"
#include "features/settings/AgentsSettings.h"
#include "features/settings/AppearanceSettings.h"
#include "features/settings/QuillmereSettings.h"
#include "features/settings/WorkspacesSettings.h"
#include "platform/gui/ScreenFit.h"
#include "shared/cloud/CloudAccount.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QApplication>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Does not own the window; it turns null when the window is deleted, which is how present() knows
// to make a new one.
QPointer<SettingsWindow> g_window;

// In the order of the addTab() calls: restyle() looks symbols up by tab index, so a new tab needs
// an entry at the same position.
const QString kSymbols[] = {"sparkle"_sf, "square.stack.3d.up"_sf, "paintpalette"_sf, "cloud"_sf};

} // namespace

SettingsWindow* SettingsWindow::existing() { return g_window; }

SettingsWindow* SettingsWindow::present(AppStore& store, CloudAccount* account)
{
    // The panes are built around one store and account, so a request for another pair replaces the
    // window.
    if (g_window && (g_window->m_store != &store || g_window->m_account != account))
        delete g_window;
    if (!g_window) {
        g_window = new SettingsWindow(store, account);
        // The window is also the context of the connections below, so the first one to delete it
        // removes the rest and it is not deleted twice.
        SettingsWindow* window = g_window;
        // The window has no parent: it goes with what it shows, and at quit.
        QObject::connect(&store, &QObject::destroyed, window, [window] { delete window; });
        if (account)
            QObject::connect(account, &QObject::destroyed, window, [window] { delete window; });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { delete window; });
        // The window manager's title bar comes on top of the fixed size, and where it places
        // the frame can reach below a small screen. Later shows keep the user's place.
        ScreenFit::fitWhenFramed(window);
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

SettingsWindow::SettingsWindow(AppStore& store, CloudAccount* account, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(&store)
    , m_account(account)
    , m_tabs(new QTabWidget(this))
{
    setWindowTitle(u"Settings"_s);
    setObjectName(u"settingsWindow"_s);
    setFixedSize(contentSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->addTab(new AgentsSettings(store), u"Agents"_s);
    m_tabs->addTab(new WorkspacesSettings, u"Workspaces"_s);
    m_tabs->addTab(new AppearanceSettings, u"Appearance"_s);
    m_tabs->addTab(new QuillmereSettings(store, account), u"Quillmere"_s);

    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    AppearanceFollower::follow(this, [this] { restyle(); });
    restyle();
}

void SettingsWindow::restyle()
{
    const QColor color = Theme::text.resolve(this);
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabIcon(i, Icons::icon(kSymbols[i], color));
}
