#include "features/window/WorkspaceRow.h"

#include "features/window/RelativeDate.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/ControlPainter.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kSecondLine = 11;
constexpr qreal kSelectionRadius = 7;
constexpr int kPinSide = 14;
constexpr int kRunSide = 16;
constexpr int kDotSide = 6;
// Around the row's content: leading (the badge's ring reaches the tile's column), top,
// trailing, bottom.
constexpr int kLeft = SidebarGrid::kTileLeft - int(AgentBadge::kRingOutset);
constexpr int kTop = 3;
constexpr int kRight = 8;
constexpr int kBottom = 3;
// The badge's place is a little wider than the badge, so the pin can stick out of its
// top-trailing corner; the texts start at the title's column after it.
constexpr int kBadgeSide = WorkspaceRow::kBadgeSize + int(2 * AgentBadge::kRingOutset);
constexpr int kBadgePlace = kBadgeSide + 4;
constexpr int kGap = SidebarGrid::kTitleLeft - kLeft - kBadgePlace;
constexpr int kLineGap = 2;
constexpr int kPartGap = 6;

// The fonts are the process's own, made and measured once for every row.
struct RowFonts {
    QFont name = Fonts::ui(13, QFont::Medium);
    QFont second = Fonts::ui(kSecondLine);
    QFontMetrics nameMetrics{name};
    QFontMetrics secondMetrics{second};
    int ellipsis = secondMetrics.horizontalAdvance(u"…"_s);
    int nameEllipsis = nameMetrics.horizontalAdvance(u"…"_s);
    // The second line is as tall as the tallest thing it can show, whatever it shows now:
    // rows never shift when a row's change counts come or go. The counts' height is read
    // from the monospaced font's regular weight, which other views make anyway: a family's
    // weights share their line height, and the counts' own weight is loaded only once
    // counts are shown.
    int secondHeight = std::max({secondMetrics.height(), int(std::ceil(QFontMetricsF(Fonts::mono(11)).height())),
                                 int(std::ceil(Icons::boxForTextSize(kSecondLine)))});
    int linesHeight = nameMetrics.height() + kLineGap + secondHeight;
};

const RowFonts& fonts()
{
    static const RowFonts made;
    return made;
}

QPixmap pullRequestIcon(const QWidget* row)
{
    return Icons::pixmap("arrow.triangle.pull"_sf, Theme::added.resolve(row), Icons::boxForTextSize(kSecondLine),
                         Icons::Weight::regular, row->devicePixelRatioF());
}

// A mark drawn as the agent's badge is: a filled shape in its colour with a white symbol,
// not a bare coloured glyph. Over the badge's corner it keeps a ring of the row's own
// background, so the two read apart.
void paintMark(QPainter& p, const QRectF& box, const QString& symbol, const ThemeColor& fill, qreal ring,
               const QColor& ground, const QWidget* colorsOf)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (ring > 0) {
        p.setBrush(ground);
        p.drawEllipse(box);
    }
    const QRectF disc = box.adjusted(ring, ring, -ring, -ring);
    const QColor colour = fill.resolve(colorsOf);
    p.setBrush(colour);
    p.drawEllipse(disc);
    // White reads on the darker fills; a light one (the dark appearance's yellow) takes
    // the canvas colour instead.
    const QColor canvas = Theme::canvas.resolve(colorsOf);
    const QColor glyph =
        ControlColors::contrast(colour, Qt::white) >= ControlColors::contrast(colour, canvas) ? QColor(Qt::white) : canvas;
    const qreal side = disc.width() * 0.62;
    Icons::paint(&p, QRectF(disc.center() - QPointF(side, side) / 2, QSizeF(side, side)), symbol, glyph,
                 Icons::Weight::bold);
    p.restore();
}

// The pin over the badge's corner: a widget of its own, since it lies over the badge.
class PinMark : public QWidget {
public:
    PinMark(std::function<QColor()> ground, QWidget* parent)
        : QWidget(parent)
        , m_ground(std::move(ground))
    {
        setObjectName(u"pin"_s);
        setFixedSize(kPinSide, kPinSide);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintMark(p, QRectF(rect()), "pin.fill"_sf, Theme::warning, 1.5, m_ground(), this);
    }

private:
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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_badge = new AgentBadge(AgentKind::claude, kBadgeSize, false, this);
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
    const QSize hintBefore = sizeHint();
    const QSize minimumBefore = minimumSizeHint();

    m_badge->setAgent(workspace->agent);
    m_badge->setRunning(running);
    const bool pinned = workspace->pinned.value_or(false);
    if (pinned && !m_pin) {
        m_pin = new PinMark([this] { return background(); }, this);
        placeBadge();
    }
    if (m_pin)
        m_pin->setVisible(pinned);

    if (workspace->name != m_name) {
        m_name = workspace->name;
        m_nameAdvance = -1;
    }
    m_unread = m_store.unread().contains(m_id);

    const std::optional<Repo> repo = m_store.repo(workspace->repoID);
    const QString repoText = m_showRepo && repo ? repo->name : QString();
    if (repoText != m_repo) {
        m_repo = repoText;
        m_repoAdvance = -1;
    }

    QString stateText;
    if (running) {
        m_state = State::working;
        stateText = u"Working…"_s;
    } else if (workspace->prURL) {
        m_state = State::pullRequest;
        stateText = u"PR open"_s;
    } else {
        m_state = State::age;
        m_createdAt = workspace->createdAt;
        stateText = RelativeDate::named(workspace->createdAt);
    }
    if (stateText != m_stateText) {
        m_stateText = stateText;
        m_stateAdvance = -1;
    }

    const std::optional<AppStore::LineTotals> totals = m_store.diffStat(m_id);
    m_counts = totals && totals->additions + totals->deletions >= 1 ? totals : std::nullopt;
    m_run = m_store.runProcess(m_id) != nullptr;

    if (sizeHint() != hintBefore || minimumSizeHint() != minimumBefore)
        updateGeometry();
    update();
}

void WorkspaceRow::refreshAge()
{
    if (m_state != State::age)
        return;
    const QString text = RelativeDate::named(m_createdAt);
    if (text == m_stateText)
        return;
    m_stateText = text;
    m_stateAdvance = -1;
    update();
}

std::optional<double> WorkspaceRow::shownAge() const
{
    return m_state == State::age ? std::optional<double>(m_createdAt) : std::nullopt;
}

bool WorkspaceRow::showsPin() const { return m_pin && !m_pin->isHidden(); }

QColor WorkspaceRow::stateColor() const
{
    switch (m_state) {
    case State::working:
        return readableOnRow(Theme::accent).resolve(this);
    case State::pullRequest:
        return readableOnRow(Theme::added).resolve(this);
    case State::age:
        break;
    }
    return Theme::subtle.resolve(this);
}

int WorkspaceRow::nameAdvance() const
{
    // Shaping a text is most of a measure or a paint, and layouts ask again and again.
    if (m_nameAdvance < 0) {
        QString line = m_name;
        line.replace(u'\n', u' ');
        m_nameAdvance = fonts().nameMetrics.horizontalAdvance(line);
    }
    return m_nameAdvance;
}

int WorkspaceRow::repoWidth() const
{
    if (m_repo.isEmpty())
        return 0;
    if (m_repoAdvance < 0) {
        QString line = m_repo;
        line.replace(u'\n', u' ');
        m_repoAdvance = fonts().secondMetrics.horizontalAdvance(line);
    }
    return m_repoAdvance + 1;
}

int WorkspaceRow::stateWidth() const
{
    // As a label measures a line of plain text: its bounding box, not its advance. Rows
    // say the same few states and ages, so each is measured once for all of them.
    if (m_stateAdvance < 0) {
        static QHash<QString, int> measured;
        const auto known = measured.constFind(m_stateText);
        m_stateAdvance = known != measured.cend()
            ? *known
            : *measured.insert(m_stateText, fonts().secondMetrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft,
                                                                               m_stateText).width());
    }
    return m_stateAdvance;
}

QSize WorkspaceRow::countsSize() const
{
    if (!m_counts)
        return {};
    const QSizeF size = DiffStat::sizeFor(m_counts->additions, m_counts->deletions);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

namespace {

// The widths of the second line's parts that are shown, in their order.
struct SecondLine {
    int parts[4] = {0, 0, 0, 0}; // repository, icon, state, counts; 0: not shown
    int total() const
    {
        int sum = 0, shown = 0;
        for (int w : parts) {
            if (w > 0) {
                sum += w;
                ++shown;
            }
        }
        return sum + std::max(0, shown - 1) * kPartGap;
    }
};

} // namespace

QSize WorkspaceRow::sizeHint() const
{
    const RowFonts& f = fonts();
    const int iconWidth = m_state == State::pullRequest ? int(std::lround(Icons::boxForTextSize(kSecondLine))) : 0;
    const SecondLine second{{repoWidth(), iconWidth, stateWidth(), countsSize().width()}};
    const int first = nameAdvance() + 1 + (m_unread ? kPartGap + kDotSide : 0);
    const int lines = std::max(first, second.total());
    const int width = kLeft + kBadgePlace + kGap + lines + (m_run ? kGap + kRunSide : 0) + kRight;
    return QSize(width, kTop + std::max({kBadgeSide, f.linesHeight, kRunSide}) + kBottom);
}

QSize WorkspaceRow::minimumSizeHint() const
{
    const RowFonts& f = fonts();
    const int iconWidth = m_state == State::pullRequest ? int(std::lround(Icons::boxForTextSize(kSecondLine))) : 0;
    // The repository's name gives way first when the sidebar is narrow, down to "…".
    const int repo = m_repo.isEmpty() ? 0 : std::min(repoWidth(), f.ellipsis);
    const SecondLine second{{repo, iconWidth, stateWidth(), countsSize().width()}};
    const int first = std::min(nameAdvance() + 1, f.nameEllipsis) + (m_unread ? kPartGap + kDotSide : 0);
    const int lines = std::max(first, second.total());
    const int width = kLeft + kBadgePlace + kGap + lines + (m_run ? kGap + kRunSide : 0) + kRight;
    return QSize(width, sizeHint().height());
}

WorkspaceRow::Places WorkspaceRow::places() const
{
    const RowFonts& f = fonts();
    Places at;
    const int inner = height() - kTop - kBottom;
    at.badgeTop = kTop + (inner - kBadgeSide) / 2;
    const int right = width() - kRight;
    if (m_run)
        at.run = QRect(right - kRunSide, kTop + (inner - kRunSide) / 2, kRunSide, kRunSide);
    const int left = SidebarGrid::kTitleLeft;
    const int linesWidth = std::max(0, (m_run ? at.run.left() - kGap : right) - left);

    // Space the two lines cannot take is shared out above, between and below them.
    const int spare = std::max(0, inner - f.linesHeight) / 3;
    const int nameHeight = f.nameMetrics.height();
    const int firstTop = kTop + spare;
    const int nameWidth = linesWidth - (m_unread ? kPartGap + kDotSide : 0);
    at.name = QRect(left, firstTop, std::max(0, nameWidth), nameHeight);
    if (m_unread)
        at.unread = QRect(left + nameWidth + kPartGap, firstTop + (nameHeight - kDotSide) / 2, kDotSide, kDotSide);

    const int secondTop = firstTop + nameHeight + kLineGap + spare;
    const int lineHeight = f.secondHeight;
    int iconWidth = 0;
    QPixmap icon;
    if (m_state == State::pullRequest) {
        icon = pullRequestIcon(this);
        iconWidth = qRound(icon.width() / icon.devicePixelRatio());
    }
    const QSize counts = countsSize();
    SecondLine second{{repoWidth(), iconWidth, stateWidth(), counts.width()}};
    const int over = second.total() - linesWidth;
    if (over > 0 && second.parts[0] > 0)
        second.parts[0] = std::max(std::min(second.parts[0], f.ellipsis), second.parts[0] - over);
    int x = left;
    QRect* rects[4] = {&at.repo, &at.icon, &at.state, &at.counts};
    for (int i = 0; i < 4; ++i) {
        const int w = second.parts[i];
        if (w <= 0)
            continue;
        *rects[i] = QRect(x, secondTop, w, lineHeight);
        x += w + kPartGap;
    }
    if (m_counts)
        at.counts = QRect(at.counts.x(), secondTop + (lineHeight - counts.height()) / 2, counts.width(), counts.height());
    return at;
}

void WorkspaceRow::placeBadge()
{
    const int top = kTop + (height() - kTop - kBottom - kBadgeSide) / 2;
    m_badge->move(kLeft, top);
    if (m_pin)
        m_pin->move(kLeft + kBadgePlace - kPinSide, top);
}

void WorkspaceRow::resizeEvent(QResizeEvent*) { placeBadge(); }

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
    // keeps one colour whether the row is selected or not.
    const QColor selected = ControlColors::over(Theme::accent.opacity(0.18).resolve(this), Theme::sidebar.resolve(this));
    return ThemeColor(ControlColors::readable(colour.resolve(this), selected));
}

QColor WorkspaceRow::background() const
{
    return ControlColors::over(wash(), Theme::sidebar.resolve(this));
}

void WorkspaceRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor fill = wash();
    if (fill.alpha() != 0) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0.5, 0, -0.5), kSelectionRadius, kSelectionRadius);
        p.fillPath(path, fill);
        if (showsFocus()) {
            const ColorScheme scheme = Appearance::schemeOf(this);
            ControlPainter::focusRing(&p, rect(), scheme, kSelectionRadius,
                                      ControlColors::over(fill, Theme::sidebar.resolve(scheme)));
        }
        p.restore();
    }

    const RowFonts& f = fonts();
    const Places at = places();
    const auto elided = [](const QFontMetrics& metrics, QString text, int advance, int width) {
        // A line break would be drawn as a second line that the row's height cuts off.
        text.replace(u'\n', u' ');
        return advance <= width ? text : metrics.elidedText(text, Qt::ElideRight, width);
    };
    constexpr int kLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    p.setFont(f.name);
    p.setPen(Theme::text.resolve(this));
    p.drawText(at.name, kLine, elided(f.nameMetrics, m_name, nameAdvance(), at.name.width()));
    if (m_unread) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent.resolve(this));
        p.drawEllipse(QRectF(at.unread));
        p.restore();
    }

    p.setFont(f.second);
    if (!m_repo.isEmpty()) {
        p.setPen(Theme::subtle.resolve(this));
        p.drawText(at.repo, kLine, elided(f.secondMetrics, m_repo, m_repoAdvance, at.repo.width()));
    }
    if (m_state == State::pullRequest) {
        const QPixmap icon = pullRequestIcon(this);
        const QRect aligned = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter,
                                                  icon.size() / icon.devicePixelRatio(), at.icon);
        p.drawPixmap(aligned.topLeft(), icon);
    }
    p.setPen(stateColor());
    p.drawText(at.state, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, m_stateText);
    if (m_counts)
        DiffStat::paint(&p, at.counts, m_counts->additions, m_counts->deletions, this);
    if (m_run)
        paintMark(p, QRectF(at.run), "play.fill"_sf, Theme::added, 0, {}, this);
}

bool WorkspaceRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRect run = places().run;
        if (m_run && run.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), u"Run script is running"_s, this, run);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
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
