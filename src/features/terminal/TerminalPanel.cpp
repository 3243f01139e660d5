/*
 * Builds a header row of path, port and restart button over the host that shows a workspace's
 * terminal. The panel keeps only the workspace's id and looks the rest up in the store, once when
 * built and again after each restart. A click goes to the shared view pool, and the pool's
 * restarted signal brings the host up to date. Colours are applied apart from the layout, so they
 * can be set again when the appearance changes.
 */
#include "features/terminal/TerminalPanel.h"

#include "core/appstore/AppStore.h"
#include "features/terminal/TerminalHost.h"
#include "features/terminal/TerminalView.h"
#include "features/terminal/TerminalViewPool.h"
#include "shared/components/Divider.h"
#include "shared/components/ElidedLabel.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Chip.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TerminalPanel::TerminalPanel(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
    const std::optional<Workspace> workspace = store.workspace(workspaceId);
    const std::optional<Repo> repo = workspace ? store.repo(workspace->repoID) : std::nullopt;
    // Leaves the widget pointers null, so host(), portChip() and restartButton() return null for
    // such a panel.
    if (!workspace || !repo)
        return;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 7, 12, 7);
    header->setSpacing(8);
    m_symbol = new QLabel(this);
    header->addWidget(m_symbol);
    // Elided on the left, so a narrow panel still shows the worktree's own folder at the end.
    m_path = new ElidedLabel(displayPath(workspace->path), Qt::ElideLeft, this);
    m_path->setFont(Fonts::mono(11));
    header->addWidget(m_path, 1);
    if (workspace->port) {
        m_port = new Chip(portText(*workspace->port), std::nullopt, Theme::subtle, true, this);
        m_port->setToolTip(u"$QUILLMERE_PORT and the nine ports after it are reserved for this workspace"_s);
        header->addWidget(m_port);
    }
    m_restart = new QToolButton(this);
    m_restart->setAutoRaise(true);
    m_restart->setToolTip(u"Restart the shell"_s);
    m_restart->setAccessibleName(u"Restart the shell"_s);
    header->addWidget(m_restart);
    connect(m_restart, &QToolButton::clicked, this, &TerminalPanel::restart);
    column->addLayout(header);
    column->addWidget(new Divider(this));

    m_host = new TerminalHost(*workspace, *repo, this);
    column->addWidget(m_host, 1);

    // A restart has a signal of its own: the change counter would rerun git and gh for a
    // shell that changed no file.
    connect(&TerminalViewPool::shared(), &TerminalViewPool::restarted, this, [this](const QUuid& id) {
        // The pool is shared, so the signal may be about another workspace.
        if (id != m_workspaceId)
            return;
        // Looked up afresh, since the copies from construction may be stale or the workspace gone
        // by now.
        const std::optional<Workspace> current = m_store.workspace(m_workspaceId);
        const std::optional<Repo> currentRepo = current ? m_store.repo(current->repoID) : std::nullopt;
        if (current && currentRepo)
            m_host->refresh(*current, *currentRepo);
    });
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

QString TerminalPanel::displayPath(const QString& path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == u"/"_s)
        return path;
    // Only where the home folder is a whole folder of the path: /home/al is not in /home/alex.
    static const QString follows = u"(?=/|$)"_s;
    // The home path is escaped so that a dot in it matches only a dot. With /home/al as home,
    // /home/al/src becomes ~/src; the lookahead leaves the slash in place.
    return QString(path).replace(QRegularExpression(QRegularExpression::escape(home) + follows), u"~"_s);
}

QString TerminalPanel::portText(qint64 port)
{
    // Port 4000 reads "PORT 4000–4009", ten ports with both ends counted.
    return u"PORT "_s + QString::number(port) + u'\u2013' + QString::number(port + 9);
}

void TerminalPanel::restart()
{
    TerminalViewPool::shared().restart(m_workspaceId);
}

void TerminalPanel::restyle()
{
    // Pixmaps and icons are drawn in a resolved colour, so they have to be made again for a new
    // appearance. The widgets must exist by then, which is why the constructor calls this last.
    m_symbol->setPixmap(Icons::pixmap("terminal"_sf, Theme::accent.resolve(this), 13));
    TextColor::set(m_path, Theme::subtle);
    m_restart->setIcon(Icons::icon("arrow.counterclockwise"_sf, Theme::subtle.resolve(this)));
}
