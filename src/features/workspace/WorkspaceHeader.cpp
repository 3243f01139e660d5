/*
 * Shows a workspace's place and state in one row and keeps it current from store signals. The
 * constructor builds the row with empty texts, connects the signals and calls refresh(), which
 * reads everything again from the store and pushes it into the labels and chips. Nothing is cached
 * here: the text accessors read back what the widgets show.
 */
#include "features/workspace/WorkspaceHeader.h"

#include "core/appstore/AppStore.h"
#include "shared/components/SymbolView.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Chip.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

WorkspaceHeader::WorkspaceHeader(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
    setObjectName(u"workspaceHeader"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The bottom line takes one pixel of the lower padding.
    row->setContentsMargins(16, 8, 16, 9);
    row->setSpacing(8);

    row->addWidget(new SymbolView("folder"_sf, Theme::subtle, 11, Icons::Weight::regular, this));
    m_repo = new QLabel(this);
    // Without this a repository name that looks like markup, such as "<b>x</b>", would be rendered
    // instead of shown as written.
    m_repo->setTextFormat(Qt::PlainText);
    m_repo->setFont(Fonts::ui(12, QFont::Medium));
    row->addWidget(m_repo);
    row->addWidget(new SymbolView("chevron.right"_sf, Theme::subtle, 8, Icons::Weight::bold, this));
    m_branch = new Chip(QString(), "arrow.triangle.branch"_sf, Theme::accent, true, this);
    row->addWidget(m_branch);
    row->addWidget(new SymbolView("arrow.right"_sf, Theme::subtle, 9, Icons::Weight::regular, this));
    m_base = new Chip(QString(), std::nullopt, Theme::subtle, true, this);
    row->addWidget(m_base);
    row->addStretch(1);
    m_diffStat = new DiffStat(0, 0, this);
    row->addWidget(m_diffStat);
    m_state = new Chip(QString(), std::nullopt, Theme::subtle, false, this);
    row->addWidget(m_state);
    // The chips' words alone would not say which branch is which.
    m_branch->setAccessibleDescription(u"Branch"_s);
    m_base->setAccessibleDescription(u"Base branch"_s);
    m_state->setAccessibleDescription(u"Status"_s);

    // This signal and diffStatsChanged carry a workspace id, so changes to other workspaces are
    // dropped here.
    connect(&m_store, &AppStore::workspaceChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refresh();
    });
    connect(&m_store, &AppStore::workspacesChanged, this, &WorkspaceHeader::refresh);
    connect(&m_store, &AppStore::reposChanged, this, &WorkspaceHeader::refresh);
    // A chat's id says nothing cheap about its workspace; the check is a few set look-ups.
    connect(&m_store, &AppStore::runningChanged, this, &WorkspaceHeader::refresh);
    connect(&m_store, &AppStore::diffStatsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refresh();
    });
    TextColor::set(m_repo, Theme::text);
    // paintEvent() resolves its colours at each painting, so a repaint is enough to pick up a new
    // appearance.
    AppearanceFollower::follow(this, [this] { update(); });
    refresh();
}

QString WorkspaceHeader::repositoryName() const { return m_repo->text(); }
QString WorkspaceHeader::branchText() const { return m_branch->text(); }
QString WorkspaceHeader::baseText() const { return m_base->text(); }
QString WorkspaceHeader::stateText() const { return m_state->text(); }
// Asks isHidden() rather than isVisible(), so the answer holds even while the header's window is
// not on screen.
bool WorkspaceHeader::showsDiffStat() const { return !m_diffStat->isHidden(); }

void WorkspaceHeader::refresh()
{
    const std::optional<Workspace> workspace = m_store.workspace(m_workspaceId);
    if (!workspace)
        return;
    const std::optional<Repo> repo = m_store.repo(workspace->repoID);
    // A repository the store cannot find gives an empty name; the rest of the row is still filled
    // in.
    m_repo->setText(repo ? repo->name : QString());
    m_branch->setText(workspace->branch);
    m_base->setText(workspace->baseBranch);

    const std::optional<AppStore::LineTotals> totals = m_store.diffStat(m_workspaceId);
    // Both unknown totals and totals of zero hide the counts: 0 added and 0 deleted fails the
    // test, 0 added and 3 deleted passes. A hidden DiffStat keeps its old numbers, which is why
    // they are set before it is shown.
    const bool counts = totals && totals->additions + totals->deletions >= 1;
    if (counts)
        m_diffStat->setCounts(totals->additions, totals->deletions);
    m_diffStat->setVisible(counts);

    // The order is the priority: a running agent hides an open pull request. A workspace with both
    // reads "Working" and turns to "PR open" at the refresh after the agent stops.
    if (m_store.isRunning(m_workspaceId)) {
        m_state->setText(u"Working"_s);
        m_state->setSymbol("circle.fill"_sf);
        m_state->setTint(Theme::accent);
    } else if (workspace->prURL) {
        m_state->setText(u"PR open"_s);
        m_state->setSymbol("arrow.triangle.pull"_sf);
        m_state->setTint(Theme::added);
    } else {
        m_state->setText(u"Idle"_s);
        m_state->setSymbol("circle"_sf);
        m_state->setTint(Theme::subtle);
    }
}

void WorkspaceHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::canvas.resolve(this));
    // Drawn after the background, on the last pixel row: at a height of 40 that is y = 39.
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border.resolve(this));
}
