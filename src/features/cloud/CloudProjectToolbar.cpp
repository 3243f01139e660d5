/*
 * Offers a project's commands as toolbar actions and a More menu, and passes nearly all of them on
 * as signals; the web page and the repository are opened directly through Launcher. setProject()
 * stores the project and sets whether Deploy is enabled, while the menu is rebuilt from that
 * stored project by fillMore() each time it is about to open. The owner therefore has to call
 * setProject() whenever the project or its busy state changes.
 */
#include "features/cloud/CloudProjectToolbar.h"

#include "platform/Launcher.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;
using Sheet = CloudProjectView::CloudSheet;

CloudProjectToolbar::CloudProjectToolbar(QString projectID, QWidget* parent)
    : QToolBar(parent)
    , m_projectID(std::move(projectID))
{
    setObjectName(u"cloudToolbar"_s);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    // An expanding empty widget takes the spare width and pushes the actions to the far end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    m_search = addAction(u"Search"_s);
    m_search->setObjectName(u"search"_s);
    m_search->setToolTip(u"Search the project's files (Ctrl+Shift+F)"_s);
    m_search->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_agent = addAction(u"Agent"_s);
    m_agent->setObjectName(u"agent"_s);
    m_agent->setToolTip(u"Run Quillmere's agent on this project (uses Quillmere credits)"_s);
    m_deploy = addAction(u"Deploy"_s);
    m_deploy->setObjectName(u"deploy"_s);
    m_deploy->setToolTip(u"Deploy this project to Vercel"_s);

    m_moreMenu = new QMenu(this);
    m_more = addAction(u"More"_s);
    m_more->setObjectName(u"more"_s);
    m_more->setMenu(m_moreMenu);
    // The tool bar makes the button for the action itself, so it has to be looked up. InstantPopup
    // opens the menu on a plain click, without a press and hold.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(m_more)))
        button->setPopupMode(QToolButton::InstantPopup);

    connect(m_search, &QAction::triggered, this, [this] { emit sheetRequested(Sheet::search); });
    connect(m_agent, &QAction::triggered, this, [this] { emit sheetRequested(Sheet::agent); });
    connect(m_deploy, &QAction::triggered, this, &CloudProjectToolbar::deployRequested);
    connect(m_moreMenu, &QMenu::aboutToShow, this, &CloudProjectToolbar::fillMore);
    AppearanceFollower::follow(this, [this] { restyle(); });
    restyle();
    fillMore();
}

void CloudProjectToolbar::setProject(const std::optional<CloudProject>& project, bool busy)
{
    m_project = project;
    // Deploy is off while busy and for a shared project. With no project set and busy false it
    // stays enabled.
    m_deploy->setEnabled(!busy && !(project && project->shared));
}

QMenu* CloudProjectToolbar::moreMenu()
{
    // Refilled first, so the caller gets entries for the current project even if the menu was
    // never opened.
    fillMore();
    return m_moreMenu;
}

// Gives a URL only for text that can be opened as it stands. A bare "owner/repo" parses as a
// relative URL but has no scheme, so it yields nothing, as do an absent and an empty value.
std::optional<QUrl> CloudProjectToolbar::repositoryUrl(const std::optional<QString>& githubRepo)
{
    if (!githubRepo || githubRepo->isEmpty())
        return std::nullopt;
    const QUrl url(*githubRepo, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

void CloudProjectToolbar::fillMore()
{
    // clear() deletes the actions the menu owns, so a pointer to one of its entries must not be
    // kept past the next fill.
    m_moreMenu->clear();
    m_moreMenu->addAction(u"Environment Variables…"_s, this, [this] { emit sheetRequested(Sheet::env); });
    m_moreMenu->addAction(u"Deployments…"_s, this, [this] { emit sheetRequested(Sheet::deployments); });
    m_moreMenu->addAction(u"Checkpoints…"_s, this, [this] { emit sheetRequested(Sheet::checkpoints); });
    m_moreMenu->addAction(u"Dependency Check…"_s, this, [this] { emit sheetRequested(Sheet::dependencies); });
    m_moreMenu->addAction(u"All Comments…"_s, this, &CloudProjectToolbar::allCommentsRequested);
    m_moreMenu->addSeparator();
    m_moreMenu->addAction(u"Open in Quillmere on the Web"_s, this, [this] {
        // The page is worked out when the entry is clicked; if there is none, the click does
        // nothing.
        if (const std::optional<QUrl> page = CloudConfig::projectPage(m_projectID))
            Launcher::shared().openUrl(*page);
    });
    if (m_project) {
        if (const std::optional<QUrl> repo = repositoryUrl(m_project->githubRepo)) {
            // Copied by value into the lambda, because the action outlives this function and
            // `repo` does not.
            const QUrl url = *repo;
            m_moreMenu->addAction(u"Open GitHub Repository"_s, this, [url] { Launcher::shared().openUrl(url); });
        }
    }
    m_moreMenu->addAction(u"Refresh Files"_s, this, &CloudProjectToolbar::refreshFilesRequested);
    // Settings need a known project that is not shared. The separator is added under the same
    // test, so the menu does not end in a stray line.
    if (m_project && !m_project->shared) {
        m_moreMenu->addSeparator();
        m_moreMenu->addAction(u"Project Settings…"_s, this, [this] { emit sheetRequested(Sheet::settings); });
    }
}

void CloudProjectToolbar::restyle()
{
    // Icons are made in a fixed colour, so all four are built again whenever the text colour may
    // have changed.
    const QColor color = Theme::text.resolve(this);
    m_search->setIcon(Icons::icon("magnifyingglass"_sf, color));
    m_agent->setIcon(Icons::icon("sparkles"_sf, color));
    m_deploy->setIcon(Icons::icon("paperplane"_sf, color));
    m_more->setIcon(Icons::icon("ellipsis.circle"_sf, color));
}
