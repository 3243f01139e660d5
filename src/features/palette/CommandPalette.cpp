/*
 * Filters a list of workspaces and commands by the typed text and runs the one chosen. Data moves
 * in two stages: a change in the store or the shown actions builds the full list again, then that
 * change or an edited query picks the matches, fills the model and fits the panel's height. Row i
 * of the model is position i of the shown list, so one index serves highlight, click and Return.
 * The match found while filtering reaches the painting delegate as a start and a length in the
 * joined title and subtitle.
 */
#include "features/palette/CommandPalette.h"

#include "core/appstore/AppStore.h"
#include "features/commands/AppBus.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QAccessible>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 14;
// The gap is part of a row's own height: sizeHint adds it, paint leaves it unfilled and fitList
// counts it.
constexpr int kRowSpacing = 2;
constexpr int kListPadding = 6;
// The roles start past Qt::UserRole, clear of DisplayRole, which holds the title, and
// AccessibleTextRole.
constexpr int kSymbolRole = Qt::UserRole + 1;
constexpr int kSubtitleRole = Qt::UserRole + 2;
constexpr int kHighlightRole = Qt::UserRole + 3;
// Where the query matched, in the title, a space and the subtitle: a start and a length.
constexpr int kMatchRole = Qt::UserRole + 4;

QFont titleFont() { return Fonts::ui(13, QFont::Medium); }
QFont subtitleFont() { return Fonts::ui(12); }

// The two eights are the insets paint takes off the top and bottom of a row; change them together.
// fitList counts rows with the same height, so a row that differed would be cut.
int rowHeight()
{
    return 8 + qMax(QFontMetrics(titleFont()).height(), QFontMetrics(subtitleFont()).height()) + 8;
}

// `text` on one line in `rect`, elided at its end; the characters from `start` for `length`
// (either may lie outside the text) in `markColor` and bold, the rest in `color`.
void drawMarked(QPainter* p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                const QColor& markColor, int start, int length)
{
    const QFontMetrics metrics(font);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    // A negative start means the match began before this text, so that part comes off the length:
    // start -2 and length 4 leave the first two characters.
    const QString marked = text.mid(qBound(0, start, int(text.size())), qMax(length + qMin(start, 0), 0));
    const int boldExtra = QFontMetrics(bold).horizontalAdvance(marked) - metrics.horizontalAdvance(marked);
    // Bold runs wider than the plain font measured here, so the room is cut by the difference
    // first: in 200 pixels with 6 extra, the text is elided to 194.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width() - qMax(boldExtra, 0));
    // An elided text keeps its beginning; a mark past what is shown is not drawn.
    const int visible = shown == text ? int(text.size()) : qMax(int(shown.size()) - 1, 0);
    // Both ends are clamped to what is visible. A match that ended before this text gives from and
    // to of 0, an empty marked piece, and the whole text is drawn plain.
    const int from = qBound(0, start, visible);
    const int to = qBound(from, start + length, visible);
    const QList<std::tuple<QString, const QFont*, QColor>> pieces{
        {shown.left(from), &font, color},
        {shown.mid(from, to - from), &bold, markColor},
        {shown.mid(to), &font, color},
    };
    p->save();
    p->setClipRect(rect);
    int x = rect.left();
    for (const auto& [piece, pieceFont, pieceColor] : pieces) {
        if (piece.isEmpty())
            continue;
        p->setFont(*pieceFont);
        p->setPen(pieceColor);
        const int width = QFontMetrics(*pieceFont).horizontalAdvance(piece);
        // The rectangle has a spare pixel against rounding, but x advances by the bare width, so
        // no gap opens between the pieces.
        p->drawText(QRect(x, rect.top(), width + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, piece);
        x += width;
    }
    p->restore();
}

// How wide drawMarked draws the whole of `text`.
int markedWidth(const QString& text, const QFont& font, int start, int length)
{
    // The match is cut out exactly as in drawMarked; if the two differed, a title could be elided
    // in the width measured for it.
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    const QString marked = text.mid(qBound(0, start, int(text.size())), qMax(length + qMin(start, 0), 0));
    // The plain width with the match's plain share swapped for its bold one: 100 in all, with a
    // match of 20 plain and 23 bold, gives 103.
    return QFontMetrics(font).horizontalAdvance(text) + QFontMetrics(bold).horizontalAdvance(marked) -
           QFontMetrics(font).horizontalAdvance(marked);
}

// Icon, title and subtitle on one line, the query's match marked; the highlighted row on a
// faint accent.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), rowHeight() + kRowSpacing);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        // The spacing comes off the bottom, so the highlights of neighbouring rows never touch.
        const QRect row = option.rect.adjusted(0, 0, 0, -kRowSpacing);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (index.data(kHighlightRole).toBool()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row), 8, 8);
            p->fillPath(path, Theme::accent.opacity(0.15).resolve(view));
        }
        const QRect content = row.adjusted(12, 8, -12, -8);
        const QRect icon(content.left(), content.top(), 18, content.height());
        Icons::paint(p, QRectF(icon.center().x() - 8, icon.center().y() - 8, 16, 16),
                     index.data(kSymbolRole).toString(), Theme::accent.resolve(view));
        // QRect::right() is the last pixel inside, hence the 1 before the gap of 10: an icon from
        // 12 to 29 puts the title at 40.
        int x = icon.right() + 1 + 10;
        const QString title = index.data(Qt::DisplayRole).toString();
        const QPoint match = index.data(kMatchRole).toPoint();
        const QColor mark = Theme::accent.resolve(view);
        // The title takes its full width first, up to the room left, and the subtitle gets the
        // rest. The extra pixel keeps rounding from eliding a title that fits.
        const int titleWidth = qMin(markedWidth(title, titleFont(), match.x(), match.y()) + 1, content.right() - x);
        drawMarked(p, QRect(x, content.top(), titleWidth, content.height()), title, titleFont(),
                   Theme::text.resolve(view), mark, match.x(), match.y());
        x += titleWidth + 10;
        // A title that fills the row leaves no room, and the subtitle is left out.
        if (x < content.right()) {
            // The subtitle follows the title and one space in the text the query is matched in.
            const int offset = int(title.size()) + 1;
            drawMarked(p, QRect(x, content.top(), content.right() - x, content.height()),
                       index.data(kSubtitleRole).toString(), subtitleFont(), Theme::subtle.resolve(view), mark,
                       match.x() - offset, match.y());
        }
        p->restore();
    }
};

// The no-break space counts as a blank too, being in the same Unicode category as the plain space.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

} // namespace

// The order of the steps matters: the list copies the search field's palette, fitList takes the
// layout's first item for the search row, and the first refresh needs the full list and all the
// widgets. The hooks are kept because the command table is built again at each rebuild.
CommandPalette::CommandPalette(AppStore& store, CommandTable::Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_hooks(std::move(hooks))
{
    setObjectName(u"commandPalette"_s);
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    addShadow();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildSearchRow(layout);
    buildDivider(layout);
    buildList(layout);

    connectRefreshes();
    m_all = allEntries();
    refresh();
    // Focus given to the palette as a whole goes to the search field.
    setFocusProxy(m_search);
}

void CommandPalette::addShadow()
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 12);
    // The alpha comes to 89 of 255.
    shadow->setColor(QColor(0, 0, 0, int(0.35 * 255)));
    setGraphicsEffect(shadow);
}

void CommandPalette::buildSearchRow(QVBoxLayout* layout)
{
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 14, 14, 14);
    searchRow->setSpacing(10);
    auto* glass = new QLabel(this);
    glass->setPixmap(Icons::pixmap("magnifyingglass"_sf, Theme::subtle.resolve(this), 16, Icons::Weight::regular,
                                   devicePixelRatioF()));
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"query"_s);
    m_search->setFrame(false);
    m_search->setPlaceholderText(u"Jump to a workspace or run a command"_s);
    m_search->setFont(Fonts::ui(15));
    // Only the field's fill is set: its other colours keep following the appearance, which
    // a style sheet would stop.
    QPalette clear = m_search->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clear);
    // The filter sees the field's keys before the field does, which lets eventFilter take the
    // arrows, Return and Escape while typing goes on as usual.
    m_search->installEventFilter(this);
    searchRow->addWidget(glass);
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);
}

void CommandPalette::buildDivider(QVBoxLayout* layout)
{
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(u"divider"_s);
    layout->addWidget(divider);

    // Colours are resolved when this runs, so it is called once now and handed on for later
    // appearance changes. The update() is for the panel itself, whose fill and border paintEvent
    // resolves anew.
    auto restyle = [this, divider] {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, Theme::border.resolve(this));
        divider->setPalette(palette);
        divider->setAutoFillBackground(true);
        update();
    };
    restyle();
    AppearanceFollower::follow(this, restyle);
}

void CommandPalette::buildList(QVBoxLayout* layout)
{
    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"entries"_s);
    m_list->setModel(m_model);
    // A view does not own its delegate; the parent makes it end with the list.
    m_list->setItemDelegate(new EntryDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection stays off because the highlight is data in the model, set by
    // setIndex. Without focus the list cannot take the keys from the search field either.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The view may measure one row for all, which holds because a row's height depends on the
    // fonts and not on its entry.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clear-filled as the search field is.
    m_list->setPalette(m_search->palette());
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // choose() runs whatever is highlighted, so the clicked row must become the highlight
        // first. The palette may be gone afterwards, so nothing follows the call.
        setIndex(index.row());
        choose();
    });
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    listBox->addWidget(m_list);
    layout->addLayout(listBox);
}

// The entries are rebuilt whenever what they list changes, and filtered again as the query changes.
void CommandPalette::connectRefreshes()
{
    // Typing only filters: building the entries looks every editor up on the PATH, dozens
    // of file system calls (on folders that may be network mounts) per keystroke.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // A new query puts the highlight on its first match; a rebuild below leaves the position
        // as it was.
        m_index = 0;
        refresh();
    });
    const auto rebuild = [this] {
        m_all = allEntries();
        refresh();
    };
    connect(&m_store, &AppStore::workspacesChanged, this, rebuild);
    connect(&m_store, &AppStore::reposChanged, this, rebuild);
    connect(&m_store, &AppStore::selectionChanged, this, rebuild);
    connect(&m_store, &AppStore::runningChanged, this, rebuild);
    connect(&AppBus::shared(), &AppBus::shownActionsChanged, this, rebuild);
}

// Blanks inside the text stay: "  Foo Bar " becomes "foo bar". Text of blanks alone becomes empty,
// which refresh() takes as no filter.
QString CommandPalette::normalized(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isBlank(query[start]))
        ++start;
    while (end > start && isBlank(query[end - 1]))
        --end;
    return query.mid(start, end - start).toLower();
}

QString CommandPalette::query() const { return m_search->text(); }
// A text that differs passes through textChanged, so the entries are filtered and the highlight is
// at 0 on return; the same text again changes nothing.
void CommandPalette::setQuery(const QString& text) { m_search->setText(text); }

QList<CommandPalette::Entry> CommandPalette::allEntries() const
{
    // The actions capture the store and the id, not the palette, because choose() runs them after
    // the palette may have been deleted.
    AppStore* store = &m_store;
    QList<Entry> entries;
    for (const Workspace& w : m_store.orderedWorkspaces()) {
        const std::optional<Repo> repo = m_store.repo(w.repoID);
        const QUuid id = w.id;
        entries.append({id.toString(QUuid::WithoutBraces).toUpper(), w.name,
                        (repo ? repo->name : QString()) + u" · "_s + w.branch,
                        w.agent == AgentKind::claude ? "sparkle"_sf : "chevron.left.forwardslash.chevron.right"_sf,
                        [store, id] { store->select(id); }});
    }
    for (CommandTable::Command& command : CommandTable::build(m_store, m_hooks)) {
        if (command.paletteTitle.isEmpty() || !command.listed || !command.enabled)
            continue;
        // The command's action is moved out last: the braces are evaluated from left to right, so
        // the subtitle is made from a command that is still whole.
        entries.append({command.id, command.paletteTitle, CommandTable::paletteSubtitle(command), command.symbol,
                        std::move(command.run)});
    }
    return entries;
}

void CommandPalette::refresh()
{
    const QString needle = normalized(m_search->text());
    m_shown.clear();
    QList<QPoint> matches;
    for (const Entry& entry : std::as_const(m_all)) {
        // The title, one space and the subtitle are searched as one text, so a match may span
        // both; paint relies on the same joining. For "Main" and "repo", the query "n re" matches
        // at 3 for 4: the title marks "n", and the subtitle, starting at 3 - 5 = -2, marks "re".
        // An empty query matches at 0 with length 0 and marks nothing.
        const qsizetype at = needle.isEmpty() ? 0 : (entry.title + u' ' + entry.subtitle).toLower().indexOf(needle);
        if (at < 0)
            continue;
        m_shown.append(entry);
        matches.append(QPoint(int(at), int(needle.size())));
    }
    m_model->clear();
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const Entry& entry = m_shown.at(i);
        auto* item = new QStandardItem(entry.title);
        item->setData(matches.at(i), kMatchRole);
        item->setData(entry.symbol, kSymbolRole);
        item->setData(entry.subtitle, kSubtitleRole);
        item->setData(entry.title + u", "_s + entry.subtitle, Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    // The new items carry no highlight yet, so it is set again before the height is fitted.
    setIndex(m_index);
    fitList();
}

void CommandPalette::setIndex(int index)
{
    m_index = index;
    // The flag is written to all rows, which also clears the former highlight without remembering
    // it.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->item(row)->setData(row == m_index, kHighlightRole);
    if (m_index >= 0 && m_index < m_model->rowCount()) {
        m_list->scrollTo(m_model->index(m_index, 0));
        // The focus stays in the search field; a reader follows the highlight instead.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(m_list, QAccessible::ActiveDescendantChanged);
            event.setChild(m_index);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void CommandPalette::fitList()
{
    const int rows = m_model->rowCount();
    // The padding around the list counts towards its greatest height, which holds whole
    // rows: a row cut in half would end at the panel's rounded edge.
    const int step = rowHeight() + kRowSpacing;
    const int wanted = rows * step;
    // The division drops the part row: with 340 at most, 12 of padding and a step of 36, 328 / 36
    // gives 9 rows, so 324.
    const int available = (kMaxListHeight - 2 * kListPadding) / step * step;
    m_list->setFixedHeight(qMin(wanted, available));
    m_list->setVerticalScrollBarPolicy(wanted > available ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_list->setVisible(rows > 0);
    // The panel is always as tall as its rows: it grows and shrinks with the filter.
    const int searchRow = layout()->itemAt(0)->sizeHint().height();
    // The 1 is the divider. With no rows the list's padding goes too, leaving the search row and
    // the divider.
    setFixedHeight(searchRow + 1 + (rows > 0 ? m_list->height() + 2 * kListPadding : 0));
}

void CommandPalette::choose()
{
    if (m_index < 0 || m_index >= m_shown.size())
        return;
    // Closing may delete the palette: the action is taken first and runs after.
    const std::function<void()> run = m_shown[m_index].run;
    // From here on no member may be touched.
    emit closeRequested();
    if (run)
        run();
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            // The highlight stops at the last row instead of wrapping round; with no rows the
            // inner qMax keeps it at 0.
            setIndex(qMin(m_index + 1, qMax(int(m_shown.size()) - 1, 0)));
            return true;
        case Qt::Key_Up:
            setIndex(qMax(m_index - 1, 0));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose();
            return true;
        case Qt::Key_Escape:
            emit closeRequested();
            // A handled key is swallowed. As in the Return case, no member is used once the signal
            // is out.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel centres the one-pixel border on whole pixels, so it is sharp and stays inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, Theme::surface.resolve(this));
    p.setPen(QPen(Theme::border.resolve(this), 1));
    p.drawPath(path);
}

void CommandPalette::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field takes the focus at each showing, so typing works without a click.
    m_search->setFocus(Qt::OtherFocusReason);
}
