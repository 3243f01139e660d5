/*
 * Shows workspaces in a scrolled column of repository or status sections, with a cloud slot, the
 * archived ones and a bottom bar. Store signals drive it: sync builds a SidebarModel and calls
 * rebuild when it differs or a rebuild is forced, while changes to one workspace go to its row
 * through refreshRow. To keep the first frame cheap, whatever lies past the first screen starts as
 * fixed-height placeholders, which makePendingRows swaps for real widgets after the first paint or
 * when a lookup needs one. Rows live in m_rows by workspace id and outlast rebuilds; one
 * single-shot timer keeps their ages current.
 */
#include "features/window/Sidebar.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/window/AgentStatusDots.h"
#include "features/window/ArchivedSection.h"
#include "features/window/NewWorkspaceButton.h"
#include "features/commands/NewWorkspaceTarget.h"
#include "features/window/PlainToolTip.h"
#include "features/window/RelativeDate.h"
#include "features/window/WorkspaceRow.h"
#include "features/commands/CommandKeys.h"
#include "platform/UserDefaults.h"
#include "shared/components/AfterFirstPaint.h"
#include "shared/components/KeyboardWalk.h"
#include "shared/components/UiLog.h"
#include "shared/models/TimeStamp.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A tool button whose menu opens on a press, drawn without the style's menu arrow. No style
// sheet does that here: a widget with one keeps the colours of the appearance it was
// polished in.
class PlainMenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override
    {
        // The width kept for the menu indicator comes off, since paintEvent draws no arrow there.
        QSize size = QToolButton::sizeHint();
        size.rwidth() -= style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
        return size;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Only the drawing loses these flags; the menu stays set on the button and still opens.
        option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

QLabel* headerText(const QString& text, QWidget* parent, qreal kerning)
{
    auto* label = new QLabel(text.toUpper(), parent);
    // A repository name that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont font = Fonts::ui(11, QFont::DemiBold);
    if (kerning > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    label->setFont(font);
    TextColor::set(label, Theme::subtle);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, qreal size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The colour is fixed in the pixmap, so a change of appearance needs a new label;
    // followAppearance forces a rebuild for that.
    label->setPixmap(Icons::pixmap(symbol, color, Icons::boxForTextSize(size), Icons::Weight::regular,
                                   parent->devicePixelRatioF()));
    return label;
}

} // namespace

// m_menus copies its callbacks from m_actions, as the `actions` parameter has been moved from by
// then. Members are initialised in the order of their declaration, so m_actions has to stay
// declared ahead of m_menus.
Sidebar::Sidebar(AppStore& store, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_menus(store, SidebarMenus::Actions{m_actions.onNewWorkspace, m_actions.onEditRepo})
{
    setObjectName(u"sidebar"_s);
    setAccessibleName(u"Workspaces"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildScrollArea(), 1);
    setUpAgeTimer();
    layout->addWidget(buildBottomBar());

    // From here on the steps use widgets made by the two builders above: m_archived, m_addRepo
    // and, within sync, m_groups. They cannot move ahead of buildScrollArea and buildBottomBar.
    connectArchivedMenu();
    connectRefreshes();
    followAppearance();
    // The first screen's height is known once the window is sized: at the window's polish
    // (or the sidebar's own, as a window), at the latest when the sidebar is shown.
    if (QWidget* top = window(); top != this) {
        m_sizedBy = top;
        top->installEventFilter(this);
    }
    // While m_awaitingSize is set, rebuild puts in placeholders only; makeFirstScreen then syncs
    // again with a known height.
    sync();
    AfterFirstPaint::run(this, [this] {
        // Has to be cleared first: with it off, fitsFirstScreen lets everything through and
        // cloudWaits gives false, so nothing is put off a second time.
        m_deferring = false;
        makePendingRows();
        showCloudUnlessWaiting();
    });
}

Sidebar::~Sidebar() = default;

void Sidebar::setCloudSection(std::function<QWidget*()> make)
{
    delete m_cloud;
    m_makeCloud = std::move(make);
    // showCloudUnlessWaiting does its work only while the slot is hidden, so a slot left showing
    // would never get the new section.
    m_cloudSlot->hide();
    showCloudUnlessWaiting();
}

bool Sidebar::cloudWaits() const
{
    // Below a full first screen the cloud's section waits for the first paint: laying it
    // out costs as much as a screen of rows, for nothing the first frame shows.
    return m_deferring && (m_awaitingSize || !m_pendingSections.isEmpty() || !m_pending.isEmpty());
}

void Sidebar::showCloudUnlessWaiting()
{
    // isHidden() speaks of the slot alone; isVisible() would also be false for a slot already
    // shown inside a sidebar that is not on screen yet.
    if (!m_makeCloud || !m_cloudSlot->isHidden() || cloudWaits())
        return;
    // Made only now: its rows, menus and fonts are as much work as the section's layout.
    if (!m_cloud) {
        m_cloud = m_makeCloud();
        m_cloudSlot->layout()->addWidget(m_cloud);
    }
    m_cloudSlot->show();
}

QWidget* Sidebar::newWorkspaceButton(const QUuid& repoId)
{
    // The button of a waiting section does not exist yet, so the waiting ones are made before the
    // lookup. An id that no repository section has gives null.
    if (!m_pendingSections.isEmpty() && !m_newButtons.contains(repoId))
        makePendingRows();
    return m_newButtons.value(repoId);
}

WorkspaceRow* Sidebar::row(const QUuid& workspaceId)
{
    // A row can be missing in two ways: its place waits inside a finished section, or its whole
    // section waits. Either way everything waiting is made at once; an unknown id then gives null.
    if (m_pending.contains(workspaceId) || (!m_pendingSections.isEmpty() && !m_rows.contains(workspaceId)))
        makePendingRows();
    return m_rows.value(workspaceId);
}

QMenu* Sidebar::workspaceMenu(const Workspace& workspace) { return m_menus.workspaceMenu(workspace, this); }
QMenu* Sidebar::repoMenu(const Repo& repo) { return m_menus.repoMenu(repo, this); }
QMenu* Sidebar::archivedMenu(const Workspace& workspace) { return m_menus.archivedMenu(workspace, this); }

void Sidebar::newWorkspaceIn(const Repo& repo)
{
    Failure::detach(m_store.newWorkspace(repo, NewWorkspaceTarget::defaultAgent()), lcUi(),
                    u"creating a workspace from the sidebar failed"_s);
}

void Sidebar::sync()
{
    const SidebarModel model = SidebarModel::build(m_store, SidebarMenus::groupByStatus());
    // Clearing m_built forces a rebuild for an equal model, as makeFirstScreen and
    // followAppearance need.
    if (!m_built || model != m_model)
        rebuild(model);
    // The archived list is read straight from the store, outside the comparison above, so it is
    // renewed even when the sections stay.
    updateArchived();
}

void Sidebar::rebuild(const SidebarModel& model)
{
    // Rows survive: they wait in the groups' container while the sections are replaced.
    for (WorkspaceRow* row : std::as_const(m_rows)) {
        row->hide();
        row->setParent(m_groups);
    }
    while (QLayoutItem* item = m_groupsLayout->takeAt(0)) {
        // Deletes all that is still parented to the section, its header and new-workspace button
        // included. That is why the rows were moved out first and m_newButtons is cleared right
        // after.
        delete item->widget();
        delete item;
    }
    m_newButtons.clear();
    // The places of rows and sections not made yet went with them.
    m_pending.clear();
    m_pendingSections.clear();
    m_rowsToMake = firstScreenRows();

    QSet<QUuid> kept;
    for (const SidebarModel::Section& section : model.sections) {
        if (section.kind == SidebarModel::Section::Kind::status || section.kind == SidebarModel::Section::Kind::repo) {
            // The header and the new-workspace row take about a row's height each. A
            // section past the first screen waits whole, in a place about its height.
            QWidget* box;
            // fitsFirstScreen also spends the rows it is asked about, so the order of this test
            // matters: while the size is unknown nothing is spent.
            if (!m_awaitingSize && fitsFirstScreen(2)) {
                box = buildSection(section);
            } else {
                box = new QWidget(m_groups);
                // One more pixel per row for the section layout's spacing: five workspaces at a
                // row height of 28 give (5 + 2) * 29 = 203 px. A close height keeps the scroll
                // range steady when the real section comes in.
                box->setFixedHeight(int(section.workspaces.size() + 2) * (m_rowHeight + 1));
                m_pendingSections.append({box, section});
            }
            m_groupsLayout->addWidget(box);
            // Before the sidebar is shown the section shows with it, laid out once at its
            // final width.
            if (m_groups->isVisible())
                box->show();
            // Counted for waiting sections too, so that rows they already have are not deleted
            // below and can be used again when the section is made.
            for (const QUuid& id : section.workspaces)
                kept.insert(id);
        }
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_rows.erase(it);
        }
    }
    m_model = model;
    m_built = true;
    // Rows made during this rebuild carry no selection or focus mark yet.
    markSelection();
}

QWidget* Sidebar::buildSection(const SidebarModel::Section& section)
{
    auto* box = new QWidget(m_groups);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    auto* header = new QWidget(box);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 0, 4);
    headerLayout->setSpacing(6);
    const bool byRepo = section.kind == SidebarModel::Section::Kind::repo;
    if (byRepo) {
        box->setObjectName(u"repoSection"_s);
        box->setAccessibleName(section.repoName);
        const QUuid repoID = section.repoID;
        headerLayout->addWidget(symbolLabel("folder.fill"_sf, Theme::accent.resolve(this), 10, header));
        headerLayout->addWidget(headerText(section.repoName, header, 0.4), 1);
        auto* menuButton = new QToolButton(header);
        menuButton->setObjectName(u"repoMenu"_s);
        menuButton->setAutoRaise(true);
        menuButton->setIcon(Icons::icon("ellipsis"_sf, Theme::subtle.resolve(this)));
        menuButton->setIconSize(QSize(14, 14));
        menuButton->setToolTip(u"Repository"_s);
        menuButton->setAccessibleName(u"Repository"_s);
        connect(menuButton, &QToolButton::clicked, this, [this, menuButton, repoID] {
            // Looked up at the click by id, because the repository may have changed or gone since
            // the section was built; if it is gone, no menu opens.
            const std::optional<Repo> repo = m_store.repo(repoID);
            if (!repo)
                return;
            QMenu* menu = repoMenu(*repo);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        });
        headerLayout->addWidget(menuButton);
    } else {
        box->setObjectName(u"statusSection"_s);
        // A section of the status kind must have its `status` set.
        const WorkspaceStatus status = *section.status;
        box->setAccessibleName(SidebarModel::statusTitle(status));
        headerLayout->addWidget(symbolLabel(SidebarModel::statusSymbol(status), Theme::subtle.resolve(this), 11, header));
        headerLayout->addWidget(headerText(SidebarModel::statusTitle(status), header, 0), 1);
    }
    layout->addWidget(header);

    for (const QUuid& id : section.workspaces) {
        // A row that already exists is used whatever the budget says and costs nothing; only a
        // missing one is charged to the first screen.
        if (!m_rows.contains(id) && !fitsFirstScreen(1)) {
            auto* place = new QWidget(box);
            place->setFixedHeight(m_rowHeight);
            layout->addWidget(place);
            // Rows name their repository in status sections only, where the header does not. The
            // flag is kept with the place so that makePendingRows makes the row the same way.
            m_pending.insert(id, {place, !byRepo});
            continue;
        }
        WorkspaceRow* row = takeRow(id, !byRepo);
        layout->addWidget(row);
        // Kept rows were hidden while their old section went away; a new one shows with
        // the section, and is laid out once, at its final width.
        if (row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            row->show();
        // The first row sets the height for all placeholders and for the budget. Until it is
        // measured m_rowsToMake is -1 and fitsFirstScreen refuses nothing.
        if (m_deferring && m_rowHeight == 0) {
            // At least 1, since firstScreenRows divides by it. With rows of 30 px in a window of
            // 900 px, the budget becomes 900 / 30 + 3 - 3 = 30 more rows.
            m_rowHeight = std::max(1, row->sizeHint().height());
            // Less this row and its section's header.
            m_rowsToMake = firstScreenRows() - 3;
        }
    }

    if (byRepo) {
        const QUuid repoID = section.repoID;
        auto* button = new NewWorkspaceButton(box);
        button->setToolTip(plainToolTip(u"A new worktree and branch from "_s + section.defaultBranch + u" ("_s +
                                        CommandKeys::hint(CommandKeys::newWorkspace()) + u")"_s));
        connect(button, &NewWorkspaceButton::clicked, this, [this, repoID] {
            if (const std::optional<Repo> repo = m_store.repo(repoID))
                newWorkspaceIn(*repo);
        });
        layout->addWidget(button);
        // Held by repository for newWorkspaceButton; the section box owns the button, so the entry
        // is valid only until the next rebuild.
        m_newButtons.insert(repoID, button);
    }
    return box;
}

WorkspaceRow* Sidebar::takeRow(const QUuid& id, bool showRepo)
{
    WorkspaceRow* row = m_rows.value(id);
    // A surviving row may have moved between a repository and a status section, so its repository
    // label is set again.
    if (row) {
        row->setShowRepo(showRepo);
        return row;
    }
    // The parent is for the meantime only: both callers then put the row into a section's layout,
    // which reparents it.
    row = new WorkspaceRow(m_store, id, showRepo, m_groups);
    connect(row, &WorkspaceRow::clicked, this, [this, id] {
        // A click ends a walk with the arrow keys. It is cleared before select, so that the
        // workspace coming on screen is not told to leave the focus here.
        KeyboardWalk::setWalking(this, false);
        setFocus(Qt::MouseFocusReason);
        m_store.select(id);
    });
    connect(row, &WorkspaceRow::menuRequested, this, [this, id](const QPoint& at) { openMenuFor(id, at); });
    m_rows.insert(id, row);
    // The new row's age may change sooner than the timer is due; false means that a nearer
    // deadline is left alone.
    scheduleAgeTick(false);
    return row;
}

int Sidebar::firstScreenRows() const
{
    // Unknown until the first row is measured.
    if (m_rowHeight == 0)
        return -1;
    // The window's height once it was given one; else the screen's, which bounds it.
    const QWidget* top = window();
    // A maximized or full-screen window may still report its normal size before it is shown, so
    // the screen's height stands in for it.
    const bool sized = top->testAttribute(Qt::WA_Resized)
        && !(top->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QScreen* shown = screen();
    const int height = sized ? top->height() : shown ? shown->availableGeometry().height() : 1080;
    // Headers, gaps and margins are counted roughly: three rows more keep the first frame
    // filled to its bottom edge.
    return height / m_rowHeight + 3;
}

bool Sidebar::event(QEvent* event)
{
    // WA_Resized says that the window was given a size. Without one the wait goes on until
    // showEvent.
    if (event->type() == QEvent::Polish && m_awaitingSize && window()->testAttribute(Qt::WA_Resized))
        makeFirstScreen();
    return QWidget::event(event);
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    // A window polished on its way to the screen has the size it opens with, and is not
    // laid out yet: rows made now are laid out once.
    if (watched == m_sizedBy && event->type() == QEvent::Polish && m_awaitingSize
        && m_sizedBy->testAttribute(Qt::WA_Resized))
        makeFirstScreen();
    return QWidget::eventFilter(watched, event);
}

void Sidebar::makeFirstScreen()
{
    // Has to come before sync, because rebuild makes nothing but placeholders while this is set.
    m_awaitingSize = false;
    if (m_sizedBy)
        m_sizedBy->removeEventFilter(this);
    if (m_deferring && !m_pendingSections.isEmpty()) {
        // The model is most likely the same as when the placeholders went in, and sync would then
        // skip the rebuild.
        m_built = false;
        sync();
    }
    showCloudUnlessWaiting();
}

// Asks for room and spends it in one call. With one row left, a request for two is refused and
// still brings the budget to 0, so nothing further down is made ahead of what was refused.
bool Sidebar::fitsFirstScreen(int rows)
{
    // After the first paint, or before a row has been measured, there is no limit.
    if (!m_deferring || m_rowsToMake < 0)
        return true;
    const bool fits = m_rowsToMake >= rows;
    m_rowsToMake = std::max(0, m_rowsToMake - rows);
    return fits;
}

void Sidebar::makePendingRows()
{
    // Sections first: their rows are all made with them.
    const QList<PendingSection> sections = std::exchange(m_pendingSections, {});
    for (const PendingSection& waiting : sections) {
        QWidget* box = buildSection(waiting.section);
        // replaceWidget hands back the old layout item, which is the caller's to delete. The
        // placeholder widget is not deleted with it and goes separately.
        delete m_groupsLayout->replaceWidget(waiting.place, box);
        delete waiting.place;
        if (m_groups->isVisible())
            box->show();
    }
    // Taken only after the sections are built: if a lookup comes before the first paint,
    // buildSection can itself leave places in m_pending, and they are filled here as well.
    const QHash<QUuid, Pending> pending = std::exchange(m_pending, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QWidget* place = it->place;
        QWidget* section = place->parentWidget();
        WorkspaceRow* made = takeRow(it.key(), it->showRepo);
        delete section->layout()->replaceWidget(place, made);
        delete place;
        if (section->isVisible())
            made->show();
    }
    // Rows just made do not know the selection yet.
    if (!pending.isEmpty() || !sections.isEmpty())
        markSelection();
    showCloudUnlessWaiting();
}

void Sidebar::refreshRow(const QUuid& workspaceId)
{
    // Looks in m_rows directly rather than through row(), so that a signal about a workspace still
    // waiting does not make all the pending rows early.
    if (WorkspaceRow* row = m_rows.value(workspaceId)) {
        row->refresh();
        scheduleAgeTick(false);
    }
}

void Sidebar::workspaceOfChatChanged(const QUuid& chatId)
{
    std::optional<QUuid> workspaceId;
    // The id may be a workspace's own or that of a chat in it; the workspace is tried first. If
    // neither is found, no row is refreshed.
    if (m_store.workspace(chatId))
        workspaceId = chatId;
    else if (const auto found = m_store.chat(chatId))
        workspaceId = found->workspace.id;
    if (workspaceId)
        refreshRow(*workspaceId);
    // A running turn can move a workspace between status groups.
    if (m_model.groupByStatus)
        sync();
}

void Sidebar::markSelection()
{
    const std::optional<QUuid> selection = m_store.selection();
    // WA_KeyboardFocusChange is set on a window once the keyboard has moved its focus, so a plain
    // click into the sidebar does not bring up the focus mark.
    const bool focusShown = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        it.value()->setSelected(selection && *selection == it.key());
        it.value()->setFocusShown(focusShown);
    }
}

void Sidebar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    markSelection();
}

void Sidebar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Focus lost to another window or to a popup, such as the row's own menu, is expected back, so
    // the walk goes on. Any other loss ends it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        KeyboardWalk::setWalking(this, false);
    markSelection();
}

void Sidebar::moveSelection(int step)
{
    const QList<QUuid> rows = m_model.selectableRows();
    if (rows.isEmpty())
        return;
    const std::optional<QUuid> selection = m_store.selection();
    const qsizetype at = selection ? rows.indexOf(*selection) : -1;
    qsizetype next;
    // With nothing selected, or a selection that is not among the rows, Down starts at the first
    // row and Up at the last.
    if (at < 0)
        next = step > 0 ? 0 : rows.size() - 1;
    else
        next = qBound<qsizetype>(0, at + step, rows.size() - 1);
    // The ends hold: with five rows, Down from index 4 stays at 4, and the store is not asked to
    // select the same workspace again.
    if (at == next)
        return;
    // The workspace that comes on screen leaves the focus here, for the next arrow.
    KeyboardWalk::setWalking(this, true);
    m_store.select(rows[next]);
    // row() makes the waiting rows if the target lies past the first screen, so that there is a
    // widget to scroll to.
    if (WorkspaceRow* shown = row(rows[next]))
        m_scroll->ensureWidgetVisible(shown, 0, 8);
}

void Sidebar::openMenuFor(const QUuid& workspaceId, const QPoint& globalPosition)
{
    const std::optional<Workspace> workspace = m_store.workspace(workspaceId);
    if (!workspace)
        return;
    QMenu* menu = workspaceMenu(*workspace);
    // popup() returns at once, while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void Sidebar::updateArchived()
{
    QList<ArchivedSection::Row> rows;
    for (const Workspace& w : m_store.archivedWorkspaces()) {
        const std::optional<Repo> repo = m_store.repo(w.repoID);
        // A workspace whose repository is not found is still listed, with an empty repository
        // name.
        rows.append({w.id, w.name, repo ? repo->name : QString()});
    }
    m_archived->setRows(rows);
    m_archived->setVisible(!rows.isEmpty());
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::sidebar.resolve(this));
}

void Sidebar::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        moveSelection(1);
    } else if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        moveSelection(-1);
    } else if (menuKey) {
        // Without a selected row there is no menu to open, and the key goes on to the base class
        // like any other.
        if (!openSelectedMenu()) {
            QWidget::keyPressEvent(event);
            return;
        }
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    // An arrow at the end of the list is taken too, although it moves nothing, so it does not pass
    // to the parent.
    event->accept();
}

// The X11 platform turns the Menu key into a context-menu request before the key itself
// arrives; passed on to the main window it would never open the row's menu.
void Sidebar::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard && openSelectedMenu())
        event->accept();
    else
        QWidget::contextMenuEvent(event);
}

bool Sidebar::openSelectedMenu()
{
    const std::optional<QUuid> selection = m_store.selection();
    WorkspaceRow* selected = selection ? row(*selection) : nullptr;
    if (!selected)
        return false;
    // Scrolled first, because the menu's position is worked out from where the row then is on
    // screen.
    m_scroll->ensureWidgetVisible(selected, 0, 8);
    openMenuFor(*selection, selected->mapToGlobal(QPoint(selected->width() / 3, selected->height() / 2)));
    return true;
}

void Sidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_awaitingSize)
        makeFirstScreen();
    // Time went on while nothing was shown.
    tickAges();
}

void Sidebar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // scheduleAgeTick starts nothing while the sidebar is hidden; showEvent brings the ages up to
    // date and starts the timer again.
    m_ageTimer.stop();
}

// The repositories' sections, the cloud's slot and the archived section, scrolled together.
QScrollArea* Sidebar::buildScrollArea()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sidebar holds the focus itself, so that the arrow keys reach its keyPressEvent and move
    // the selection instead of scrolling.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 6, 8, 8);
    contentLayout->setSpacing(10);
    m_groups = new QWidget(content);
    m_groupsLayout = new QVBoxLayout(m_groups);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    m_groupsLayout->setSpacing(10);
    m_cloudSlot = new QWidget(content);
    auto* cloudLayout = new QVBoxLayout(m_cloudSlot);
    cloudLayout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until showCloudUnlessWaiting puts a section in it.
    m_cloudSlot->hide();
    m_archived = new ArchivedSection(content);
    m_archived->hide();
    contentLayout->addWidget(m_groups);
    contentLayout->addWidget(m_cloudSlot);
    contentLayout->addWidget(m_archived);
    contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    return m_scroll;
}

void Sidebar::setUpAgeTimer()
{
    // Each tick works out its own delay to the next change, so the timer never repeats by itself.
    m_ageTimer.setSingleShot(true);
    m_ageTimer.setInterval(kAgeRefreshMs);
    m_ageTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_ageTimer, &QTimer::timeout, this, &Sidebar::tickAges);
}

void Sidebar::tickAges()
{
    for (WorkspaceRow* row : std::as_const(m_rows))
        row->refreshAge();
    scheduleAgeTick(true);
}

void Sidebar::scheduleAgeTick(bool restart)
{
    if (!isVisible())
        return;
    const int next = nextAgeChangeMs();
    // Without `restart` the deadline can only come nearer: with 5 s remaining, a row due in 1 s
    // shortens the wait, and one due in 30 s leaves it as it is.
    if (restart || !m_ageTimer.isActive() || next < m_ageTimer.remainingTime())
        m_ageTimer.start(next);
}

int Sidebar::nextAgeChangeMs() const
{
    // A little past the moment, so that the age read then has moved on.
    constexpr qint64 slack = 20;
    const double now = TimeStamp::fromDateTime(RelativeDate::now());
    // The longest wait, used when no row changes sooner; the loop can only lower it.
    qint64 next = kAgeRefreshMs;
    for (const WorkspaceRow* row : std::as_const(m_rows)) {
        const std::optional<double> created = row->shownAge();
        if (!created)
            continue;
        const auto age = qint64(std::floor((now - *created) * 1000));
        qint64 unit = 0;
        // The unit follows the text shown: seconds below a minute, minutes below an hour, hours
        // below a day. Older rows change too seldom to set the pace and are left to kAgeRefreshMs.
        if (age < 0 || age < 60'000)
            unit = 1000;
        else if (age < 3'600'000)
            unit = 60'000;
        else if (age < 86'400'000)
            unit = 3'600'000;
        else
            continue;
        // An age of 90,500 ms is 30,500 ms into its minute, so 29,500 ms remain, 29,520 with the
        // slack. A date still ahead waits a whole unit, since the remainder of a negative age is
        // negative and would lengthen the wait.
        const qint64 toNext = age < 0 ? unit : unit - age % unit;
        next = std::min(next, toNext + slack);
    }
    return int(next);
}

// "Add Repository" with its menu, and the agents' status dots.
QWidget* Sidebar::buildBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"bottomBar"_s);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(14, 10, 14, 10);
    barLayout->setSpacing(12);
    m_addRepo = new PlainMenuButton(bar);
    m_addRepo->setObjectName(u"addRepository"_s);
    m_addRepo->setText(u"Add Repository"_s);
    m_addRepo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addRepo->setAutoRaise(true);
    m_addRepo->setPopupMode(QToolButton::InstantPopup);
    m_addRepo->setIconSize(QSize(16, 16));
    // setMenu does not take ownership, so the menu is made a child of the button and goes with it.
    auto* addMenu = new QMenu(m_addRepo);
    addMenu->addAction(u"Open Local Repository…"_s, this, [this] {
        // A callback that was not set leaves the entry without effect.
        if (m_actions.onAddRepo)
            m_actions.onAddRepo();
    });
    addMenu->addAction(u"Clone from URL…"_s, this, [this] {
        if (m_actions.onClone)
            m_actions.onClone();
    });
    m_addRepo->setMenu(addMenu);
    m_dots = new AgentStatusDots(m_store, m_actions.openSettings, bar);
    barLayout->addWidget(m_addRepo);
    barLayout->addStretch(1);
    barLayout->addWidget(m_dots);
    return bar;
}

void Sidebar::connectArchivedMenu()
{
    connect(m_archived, &ArchivedSection::menuRequested, this, [this](const QUuid& id, const QPoint& at) {
        const std::optional<Workspace> workspace = m_store.workspace(id);
        if (!workspace)
            return;
        QMenu* menu = archivedMenu(*workspace);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
}

// A change of structure syncs the sections; a change to one workspace refreshes its row.
void Sidebar::connectRefreshes()
{
    connect(&m_store, &AppStore::reposChanged, this, &Sidebar::sync);
    connect(&m_store, &AppStore::workspacesChanged, this, &Sidebar::sync);
    connect(&m_store, &AppStore::workspaceChanged, this, &Sidebar::refreshRow);
    // This signal's id may be a chat's, so it goes through a lookup, unlike the signals wired
    // straight to refreshRow.
    connect(&m_store, &AppStore::runningChanged, this, &Sidebar::workspaceOfChatChanged);
    connect(&m_store, &AppStore::unreadChanged, this, &Sidebar::refreshRow);
    connect(&m_store, &AppStore::diffStatsChanged, this, &Sidebar::refreshRow);
    connect(&m_store, &AppStore::runProcessesChanged, this, &Sidebar::refreshRow);
    connect(&m_store, &AppStore::selectionChanged, this, &Sidebar::markSelection);
    // The grouping is kept in the user defaults, not in the store, so its change arrives by this
    // signal. With `this` as context the connection ends with the sidebar.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == u"groupByStatus"_s)
            sync();
    });
}

void Sidebar::followAppearance()
{
    auto restyleBar = [this] {
        // The icon is made in a resolved colour, so it has to be made again whenever the
        // appearance changes.
        m_addRepo->setIcon(Icons::icon("plus.rectangle.on.folder"_sf, Theme::text.resolve(this)));
    };
    restyleBar();
    AppearanceFollower::follow(this, [this, restyleBar] {
        restyleBar();
        // Headers take their colours when built.
        m_built = false;
        sync();
        update();
    });
}
