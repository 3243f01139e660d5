#include "features/window/WorkspaceRow.h"

#include "core/appstore/AppStore.h"
#include "features/window/RelativeDate.h"
#include "shared/components/ElidedLabel.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/ControlPainter.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kSecondLine = 11;
constexpr qreal kSelectionRadius = 7;
constexpr int kPinSide = 14;
constexpr int kRunSide = 16;

QLabel* plainLabel(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The unread mark beside the name.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent.resolve(this));
        p.drawEllipse(rect());
    }
};

// A mark on the row drawn as the agent's badge is: a filled shape in its colour with a
// white symbol, not a bare coloured glyph. Over the badge's corner it keeps a ring of the
// row's own background, so the two read apart.
class MarkBadge : public QWidget {
public:
    MarkBadge(QString symbol, ThemeColor fill, int side, qreal ring, std::function<QColor()> ground, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_fill(fill)
        , m_ring(ring)
        , m_ground(std::move(ground))
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF box = QRectF(rect());
        if (m_ring > 0) {
            p.setBrush(m_ground());
            p.drawEllipse(box);
        }
        const QRectF disc = box.adjusted(m_ring, m_ring, -m_ring, -m_ring);
        const QColor fill = m_fill.resolve(this);
        p.setBrush(fill);
        p.drawEllipse(disc);
        // White reads on the darker fills; a light one (the dark appearance's yellow) takes
        // the canvas colour instead.
        const QColor canvas = Theme::canvas.resolve(this);
        const QColor glyph = ControlColors::contrast(fill, Qt::white) >= ControlColors::contrast(fill, canvas)
                                 ? QColor(Qt::white)
                                 : canvas;
        const qreal side = disc.width() * 0.62;
        Icons::paint(&p, QRectF(disc.center() - QPointF(side, side) / 2, QSizeF(side, side)), m_symbol, glyph,
                     Icons::Weight::bold);
    }

private:
    QString m_symbol;
    ThemeColor m_fill;
    qreal m_ring;
    std::function<QColor()> m_ground;
};

} // namespace

WorkspaceRow::WorkspaceRow(AppStore& store, const QUuid& workspaceId, bool showRepo, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_id(workspaceId)
    , m_showRepo(showRepo)
{
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    const int ring = int(AgentBadge::kRingOutset);
    layout->setContentsMargins(SidebarGrid::kTileLeft - ring, 3, 8, 3);

    // The badge sits in a box a little larger than itself, so the pin can stick out of
    // its top-trailing corner.
    auto* badgeBox = new QWidget(this);
    const int side = kBadgeSize + int(2 * AgentBadge::kRingOutset);
    badgeBox->setFixedSize(side + 4, side);
    layout->setSpacing(SidebarGrid::kTitleLeft - (SidebarGrid::kTileLeft - ring) - badgeBox->width());
    m_badge = new AgentBadge(AgentKind::claude, kBadgeSize, false, badgeBox);
    m_badge->move(0, 0);
    m_pin = new MarkBadge("pin.fill"_sf, Theme::warning, kPinSide, 1.5, [this] { return background(); }, badgeBox);
    m_pin->setObjectName(u"pin"_s);
    m_pin->move(badgeBox->width() - kPinSide, 0);
    layout->addWidget(badgeBox, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    m_name = new ElidedLabel({}, Qt::ElideRight, this);
    m_name->setObjectName(u"name"_s);
    m_name->setFont(Fonts::ui(13, QFont::Medium));
    m_unread = new Dot(this);
    m_unread->setObjectName(u"unread"_s);
    first->addWidget(m_name, 1);
    first->addWidget(m_unread, 0, Qt::AlignVCenter);
    lines->addLayout(first);

    // The second line is as tall as the tallest thing it can show, whatever it shows now:
    // rows never shift when a row's change counts come or go.
    // The fonts are the process's own: measured once for every row.
    static const int secondLineHeight = std::max({QFontMetrics(Fonts::ui(kSecondLine)).height(),
                                                  int(std::ceil(DiffStat::sizeFor(1, 1).height())),
                                                  int(std::ceil(Icons::boxForTextSize(kSecondLine)))});
    auto* secondLine = new QWidget(this);
    secondLine->setFixedHeight(secondLineHeight);
    auto* second = new QHBoxLayout(secondLine);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    m_repo = new ElidedLabel({}, Qt::ElideRight, secondLine);
    m_repo->setFont(Fonts::ui(kSecondLine));
    m_repo->setObjectName(u"repo"_s);
    m_stateIcon = new QLabel(secondLine);
    m_state = plainLabel(secondLine, Fonts::ui(kSecondLine));
    m_state->setObjectName(u"state"_s);
    m_diff = new DiffStat(0, 0, secondLine);
    // The repository's name gives way first when the sidebar is narrow.
    m_repo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    second->addWidget(m_repo);
    second->addWidget(m_stateIcon);
    second->addWidget(m_state);
    second->addWidget(m_diff);
    second->addStretch(1);
    lines->addWidget(secondLine);
    layout->addLayout(lines, 1);

    m_run = new MarkBadge("play.fill"_sf, Theme::added, kRunSide, 0, {}, this);
    m_run->setObjectName(u"run"_s);
    m_run->setToolTip(u"Run script is running"_s);
    layout->addWidget(m_run, 0, Qt::AlignVCenter);

    AppearanceFollower::follow(this, [this] { refresh(); });
    refresh();
}

void WorkspaceRow::setShowRepo(bool showRepo)
{
    if (showRepo == m_showRepo)
        return;
    m_showRepo = showRepo;
    refresh();
}

void WorkspaceRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent state(this, changed);
        QAccessible::updateAccessibility(&state);
        if (selected) {
            QAccessibleEvent added(this, QAccessible::SelectionAdd);
            QAccessible::updateAccessibility(&added);
        }
    }
}

void WorkspaceRow::setFocusShown(bool shown)
{
    if (shown == m_focusShown)
        return;
    m_focusShown = shown;
    update();
}

void WorkspaceRow::refresh()
{
    const std::optional<Workspace> workspace = m_store.workspace(m_id);
    if (!workspace)
        return;
    const bool running = m_store.isRunning(m_id);
    const qreal dpr = devicePixelRatioF();

    m_badge->setAgent(workspace->agent);
    m_badge->setRunning(running);
    const bool pinned = workspace->pinned.value_or(false);
    m_pin->setVisible(pinned);

    m_name->setText(workspace->name);
    TextColor::set(m_name, Theme::text);
    m_unread->setVisible(m_store.unread().contains(m_id));

    const std::optional<Repo> repo = m_store.repo(workspace->repoID);
    m_repo->setVisible(m_showRepo && repo);
    m_repo->setText(m_showRepo && repo ? repo->name : QString());
    TextColor::set(m_repo, Theme::subtle);

    m_showsAge = !running && !workspace->prURL;
    if (running) {
        m_stateIcon->hide();
        m_state->setText(u"Working…"_s);
        TextColor::set(m_state, readableOnRow(Theme::accent));
    } else if (workspace->prURL) {
        m_stateIcon->setPixmap(Icons::pixmap("arrow.triangle.pull"_sf, Theme::added.resolve(this),
                                             Icons::boxForTextSize(kSecondLine), Icons::Weight::regular, dpr));
        m_stateIcon->show();
        m_state->setText(u"PR open"_s);
        TextColor::set(m_state, readableOnRow(Theme::added));
    } else {
        m_stateIcon->hide();
        m_state->setText(RelativeDate::named(workspace->createdAt));
        m_createdAt = workspace->createdAt;
        TextColor::set(m_state, Theme::subtle);
    }

    const std::optional<AppStore::LineTotals> totals = m_store.diffStat(m_id);
    const bool showDiff = totals && totals->additions + totals->deletions >= 1;
    m_diff->setVisible(showDiff);
    if (showDiff)
        m_diff->setCounts(totals->additions, totals->deletions);

    const bool runScript = m_store.runProcess(m_id) != nullptr;
    m_run->setVisible(runScript);
    update();
}

void WorkspaceRow::refreshAge()
{
    if (m_showsAge)
        m_state->setText(RelativeDate::named(m_createdAt));
}

std::optional<double> WorkspaceRow::shownAge() const
{
    return m_showsAge ? std::optional<double>(m_createdAt) : std::nullopt;
}

QString WorkspaceRow::stateText() const { return m_state->text(); }
QString WorkspaceRow::workspaceName() const { return m_name->text(); }
QString WorkspaceRow::repoText() const { return m_repo->text(); }
bool WorkspaceRow::showsUnread() const { return !m_unread->isHidden(); }
bool WorkspaceRow::showsPin() const { return !m_pin->isHidden(); }
bool WorkspaceRow::showsRunMark() const { return !m_run->isHidden(); }
DiffStat* WorkspaceRow::diffStat() const { return m_diff->isHidden() ? nullptr : m_diff; }

QColor WorkspaceRow::wash() const
{
    if (m_selected)
        return Theme::accent.opacity(0.18).resolve(this);
    if (underMouse())
        return Theme::text.opacity(0.05).resolve(this);
    return Qt::transparent;
}

ThemeColor WorkspaceRow::readableOnRow(const ThemeColor& colour) const
{
    // Measured on the selection's wash, the faintest ground the row has, so that the text
    // keeps one colour whether the row is selected or not. Resolved here, the colour is set
    // again by refresh() at every switch of the appearance.
    const QColor selected = ControlColors::over(Theme::accent.opacity(0.18).resolve(this), Theme::sidebar.resolve(this));
    return ThemeColor(ControlColors::readable(colour.resolve(this), selected));
}

QColor WorkspaceRow::background() const
{
    return ControlColors::over(wash(), Theme::sidebar.resolve(this));
}

void WorkspaceRow::paintEvent(QPaintEvent*)
{
    const QColor fill = wash();
    if (fill.alpha() == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0.5, 0, -0.5), kSelectionRadius, kSelectionRadius);
    p.fillPath(path, fill);
    if (showsFocus()) {
        const ColorScheme scheme = Appearance::schemeOf(this);
        ControlPainter::focusRing(&p, rect(), scheme, kSelectionRadius,
                                  ControlColors::over(fill, Theme::sidebar.resolve(scheme)));
    }
}

void WorkspaceRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WorkspaceRow::contextMenuEvent(QContextMenuEvent* event)
{
    emit menuRequested(event->globalPos());
    event->accept();
}
