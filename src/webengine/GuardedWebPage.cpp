/*
 * Answers what a page asks of its surroundings without involving the user. The constructor hides
 * menu actions and connects the engine's permission signals to immediate refusals, while the
 * overrides answer the calls the engine makes directly. Navigation alone is passed on, to a
 * callback read afresh on each request, so replacing it takes effect from the next navigation.
 */
#include "webengine/GuardedWebPage.h"

#include <QAction>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

GuardedWebPage::GuardedWebPage(QWebEngineProfile* profile, NavigationDecision decide, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_decide(std::move(decide))
{
    // Where the page paints no background of its own, what lies behind the view shows through
    // instead of the default white.
    setBackgroundColor(Qt::transparent);
    // The context menu keeps copying; moving about, reloading (a snippet's page file is gone after
    // a few seconds), saving and opening links inside the view have no place here.
    for (WebAction hidden : {Back, Forward, Stop, Reload, ReloadAndBypassCache, OpenLinkInThisWindow,
                             OpenLinkInNewWindow, OpenLinkInNewTab, OpenLinkInNewBackgroundTab,
                             DownloadLinkToDisk, DownloadImageToDisk, DownloadMediaToDisk, SavePage,
                             ViewSource, InspectElement}) {
        if (QAction* a = action(hidden))
            a->setVisible(false);
    }
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                // The feature is not looked at, so camera, location and notification requests all
                // get the same denial.
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // Newer Qt releases mark the quota request as deprecated; the warning is silenced around this
    // connection only.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(this, &QWebEnginePage::quotaRequested, this,
            [](QWebEngineQuotaRequest request) { request.reject(); });
    QT_WARNING_POP
}

bool GuardedWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // An empty callback refuses the navigation, so a page without an owner's decision stays where
    // it is.
    return m_decide ? m_decide(url, type, isMainFrame) : false;
}

// With no page to load into, the engine drops the request, so window.open() and links that target
// a new window open nothing.
QWebEnginePage* GuardedWebPage::createWindow(WebWindowType) { return nullptr; }

QStringList GuardedWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    // An empty list counts as a cancelled picker.
    return {};
}

void GuardedWebPage::javaScriptAlert(const QUrl&, const QString&) { }

bool GuardedWebPage::javaScriptConfirm(const QUrl&, const QString&) { return false; }

// False means cancelled, so the script receives null and the result string can stay untouched.
bool GuardedWebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}
