/*
 * Shows a workspace's changed files above the diff of the selected one, and collects review
 * comments on that diff. A new changes version in the store leads to reload(), which keeps one
 * runReloads() loop going: list the files, fit the selection to them, read the diff. A click on a
 * file goes through select(), which starts loadDiff() on its own; m_diffTicket lets only the
 * latest read reach showDiff(). Viewed marks and comments live in the store: the view writes them
 * there and picks up the result from the store's signals. The coroutines check a QPointer after
 * each co_await, as the view may be gone by then.
 */
#include "features/changes/ChangesView.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/changes/DiffTextView.h"
#include "features/changes/DiffToolbar.h"
#include "features/changes/FileListModel.h"
#include "features/changes/FileRow.h"
#include "platform/Launcher.h"
#include "platform/UserDefaults.h"
#include "shared/components/AfterFirstPaint.h"
#include "shared/components/EmptyState.h"
#include "shared/components/UiLog.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxListedRows = 8;
constexpr int kListInset = 6;

// A 1-pixel line in the border colour.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        // The colour is resolved in paintEvent, so a changed appearance needs no more than a
        // repaint.
        AppearanceFollower::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border.resolve(this)); }
};

// QListView tells assistive technology that the focus moved to its current row whenever
// that row changes, even while another widget has the focus (a reload picks a file while
// the user types in the composer): a screen reader would then leave the composer.
class FileListView : public QListView {
public:
    using QListView::QListView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        // The base class still does the shared work for a new current row; only what QListView
        // adds, the focus announcement, is left out.
        if (hasFocus())
            QListView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
};

} // namespace

ChangesView::ChangesView(AppStore& store, QUuid workspaceId, PreviewAction onPreview, ChangesLoader loader,
                         QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
    , m_lastKnown(store.workspace(workspaceId).value_or(Workspace{}))
    , m_onPreview(std::move(onPreview))
    , m_loader(std::move(loader))
    , m_pages(new QStackedLayout(this))
    , m_empty(nullptr)
    , m_list(new FileListView(this))
    , m_model(new FileListModel(store, workspaceId, this))
    , m_toolbar(new DiffToolbar(this))
    , m_diffView(new DiffTextView(this))
{
    m_listPage = buildListAndDiffPage();
    m_pages->addWidget(m_listPage);
    followSplitSetting();
    // Has to follow buildListAndDiffPage(): setModel() in there gives the list a new selection
    // model, and the connection must be made to that one.
    connectControls();
    connectStore();
    refreshToolbar();
    refreshComments();
    // The list waits for the window's first frame, which needs neither git nor the login
    // shell that git's first run asks for; the spinner shows meanwhile.
    setLoading(true);
    AfterFirstPaint::followWindow(this, [this] {
        // A version change in the store may have started a reload before the first frame, and then
        // this one is not needed.
        if (!m_everReloaded)
            reload();
    });
}

QWidget* ChangesView::buildListAndDiffPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setUpFileList();
    column->addWidget(m_list);
    column->addWidget(new Hairline(page));
    column->addWidget(m_toolbar);
    // The stretch gives the diff all the height that the fixed-height list leaves.
    column->addWidget(m_diffView, 1);
    return page;
}

void ChangesView::setUpFileList()
{
    m_list->setModel(m_model);
    m_list->setAccessibleName(u"Changed files"_s);
    m_list->setItemDelegate(new FileRow(m_list));
    // Lets the view measure one row instead of every row.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(kListInset, kListInset, kListInset, kListInset);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setFixedHeight(listHeight(0));
}

void ChangesView::followSplitSetting()
{
    m_split = UserDefaults::standard().boolValue(splitDiffKey(), false);
    m_diffView->setSplit(m_split);
    m_toolbar->setSplit(m_split);
    // The choice is only stored here. setSplit() runs when the defaults report the key as changed,
    // so other open views follow in the same way as this one.
    connect(m_toolbar, &DiffToolbar::splitChosen, this, [](bool split) {
        UserDefaults::standard().setValue(splitDiffKey(), split);
    });
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == splitDiffKey())
            setSplit(UserDefaults::standard().boolValue(splitDiffKey(), false));
    });
}

void ChangesView::connectControls()
{
    m_diffView->setOnComment([this](qint64 line, const QString& text) { addComment(line, text); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // m_syncing marks changes that syncSelection() makes itself; they must not be taken for
        // the user's choice.
        if (!m_syncing && current.isValid())
            select(m_model->file(current.row()).path);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &ChangesView::showFileMenu);
    connect(m_toolbar, &DiffToolbar::viewedToggled, this, [this](bool viewed) {
        // Looked up at the moment of the click; nothing is marked when the selected path is not in
        // the list.
        if (const auto row = m_selected ? m_model->rowOf(*m_selected) : std::nullopt)
            m_store.setViewed(m_workspaceId, m_model->file(*row), viewed);
    });
    connect(m_toolbar, &DiffToolbar::sendRequested, this, &ChangesView::sendComments);
    connect(m_toolbar, &DiffToolbar::discardRequested, this, &ChangesView::discardComments);
}

void ChangesView::connectStore()
{
    connect(&m_store, &AppStore::viewedChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refreshToolbar();
    });
    connect(&m_store, &AppStore::diffCommentsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refreshComments();
    });
    connect(&m_store, &AppStore::changesVersionChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            reload();
    });
}

ChangesView::~ChangesView() = default;

QString ChangesView::splitDiffKey() { return u"splitDiff"_s; }

// Beyond eight files the list scrolls: 3 files give 3 * FileRow::height + 12, 20 files give 8 *
// FileRow::height + 12, and no files leave the 12 of inset.
int ChangesView::listHeight(qsizetype files)
{
    return int(std::min<qsizetype>(files, kMaxListedRows)) * FileRow::height + 2 * kListInset;
}

// Each comment becomes one line such as "- src/a.cpp:12 — rename this", in the stored order, below
// the request.
QString ChangesView::message(const QList<DiffComment>& comments)
{
    QStringList lines;
    for (const DiffComment& c : comments)
        lines.append(u"- "_s + c.path + u':' + QString::number(c.line) + u" \u2014 "_s + c.text);
    return u"Please address these review comments on the changes:\n"_s + lines.join(u'\n');
}

const QList<FileChange>& ChangesView::files() const { return m_model->files(); }

// Falls back on the last copy seen, so path and base branch stay usable after the workspace has
// left the store.
Workspace ChangesView::workspace() const { return m_store.workspace(m_workspaceId).value_or(m_lastKnown); }

bool ChangesView::showsEmptyState() const { return m_empty && m_pages->currentWidget() == m_empty; }

void ChangesView::setSplit(bool split)
{
    m_split = split;
    m_toolbar->setSplit(split);
    m_diffView->setSplit(split);
}

void ChangesView::select(const QString& path)
{
    // Choosing the shown selection again must not read its diff a second time.
    if (m_selected == path)
        return;
    // Set before the calls below, which all read it. The previous diff stays on screen until the
    // new one has been read.
    m_selected = path;
    syncSelection();
    refreshToolbar();
    startDiffLoad();
}

void ChangesView::reload()
{
    // Calls made during a reload fold into one flag: three of them lead to one further round, not
    // three.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    m_reloading = true;
    m_everReloaded = true;
    // A detached task: it catches everything itself.
    runReloads();
}

// The coroutine's frame can outlive the view, so after a wait no member is touched until `self`
// has been checked.
QCoro::Task<void> ChangesView::runReloads()
{
    QPointer<ChangesView> self(this);
    try {
        do {
            // Cleared before the reading starts, so that a request arriving during it counts as
            // newer and brings another round.
            m_reloadAgain = false;
            setLoading(true);
            // Taken anew each round, since the path or base branch may have changed since the last
            // one.
            m_lastKnown = workspace();
            QCoro::Task<QList<FileChange>> listing = m_loader.changes(m_lastKnown.path, m_lastKnown.baseBranch);
            QList<FileChange> files = co_await std::move(listing);
            if (!self)
                co_return;
            applyFiles(std::move(files));
            // A newer bump makes this list stale already: its diff is not worth reading.
            if (m_reloadAgain)
                continue;
            // Awaited, so that reloaded() comes after the diff has been dealt with. The `continue`
            // above jumps to the loop's test, which is true in that case.
            co_await loadDiff();
            if (!self)
                co_return;
        } while (m_reloadAgain);
        emit reloaded();
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"reading the changes failed"_s);
    }
    // Reached after success and after a failure alike; left set, the flag would make each later
    // reload() return without reading.
    if (self)
        m_reloading = false;
}

void ChangesView::applyFiles(QList<FileChange> list)
{
    // The totals are the store's (ChangeTotals), kept also while no view is open.
    m_model->setFiles(std::move(list));
    // Comes after setFiles(), because setLoading() picks the empty page by the length of the new
    // list.
    setLoading(false);
    // A selected path that is still listed stays selected, even in another row. Otherwise the
    // first file takes over: with a.cpp and b.cpp listed, a vanished c.cpp gives way to a.cpp. An
    // empty list selects nothing.
    if (!m_selected || !m_model->rowOf(*m_selected))
        m_selected = files().isEmpty() ? std::nullopt : std::optional(files().constFirst().path);
    m_list->setFixedHeight(listHeight(files().size()));
    syncSelection();
    refreshToolbar();
}

void ChangesView::startDiffLoad()
{
    // A detached task: loadDiff catches everything itself.
    loadDiff();
}

QCoro::Task<void> ChangesView::loadDiff()
{
    // Drawn even when no file is selected, so that a read still under way cannot overwrite the
    // cleared diff.
    const quint64 ticket = m_diffTicket.next();
    // A copy, because a reload can replace the model's list while the diff is being read.
    std::optional<FileChange> file;
    if (const auto row = m_selected ? m_model->rowOf(*m_selected) : std::nullopt)
        file = m_model->file(*row);
    if (!file) {
        showDiff({}, std::nullopt);
        co_return;
    }
    QPointer<ChangesView> self(this);
    try {
        const Workspace ws = workspace();
        QCoro::Task<QString> reading = m_loader.diff(ws.path, ws.baseBranch, *file);
        const QString text = co_await std::move(reading);
        // Going quickly from a.cpp to b.cpp makes the first ticket stale, so the text of a.cpp is
        // dropped even if it arrives last.
        if (!self || !m_diffTicket.isCurrent(ticket))
            co_return;
        showDiff(text, file->path);
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"reading a diff failed"_s);
    }
}

void ChangesView::showDiff(const QString& text, std::optional<QString> path)
{
    m_diff = text;
    // Differs from m_selected while another diff is being read; addComment() uses this one, so a
    // comment is filed under the file whose diff is on screen.
    m_shownPath = std::move(path);
    m_diffView->setDiff(m_diff, m_shownPath.value_or(QString()));
    emit diffShown();
}

void ChangesView::setLoading(bool loading)
{
    m_loading = loading;
    m_toolbar->setBusy(loading);
    // While loading, an empty list still counts as unknown, and the list page with its spinner
    // stays in front.
    const bool empty = !loading && files().isEmpty();
    // Made when first shown: a stacked layout measures every page, and its text would load
    // fonts that the file list does not draw.
    if (empty && !m_empty) {
        m_empty = new EmptyState(EmptyState::Art{u"NoChanges"_s, QSize(120, 120)}, u"No changes yet"_s, QString(), this);
        m_pages->addWidget(m_empty);
    }
    if (m_empty)
        m_empty->setBody(u"Edits in this workspace show up here, compared with "_s + workspace().baseBranch + u'.');
    // `empty` can only be true here with m_empty made, by the block above or by an earlier call.
    m_pages->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_listPage);
}

void ChangesView::syncSelection()
{
    // Covers both branches, since setting and clearing the current row can each reach the handler
    // in connectControls(), which would start a diff load of its own.
    m_syncing = true;
    const auto row = m_selected ? m_model->rowOf(*m_selected) : std::nullopt;
    if (row) {
        const QModelIndex index = m_model->index(*row);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    } else {
        // Drops the current row as well as the selection.
        m_list->selectionModel()->clear();
    }
    m_syncing = false;
}

void ChangesView::refreshToolbar()
{
    const auto row = m_selected ? m_model->rowOf(*m_selected) : std::nullopt;
    // nullopt says that no listed file is selected, which is not the same as false, a file not yet
    // viewed.
    m_toolbar->setViewed(row ? std::optional(m_store.isViewed(m_workspaceId, m_model->file(*row))) : std::nullopt);
}

void ChangesView::refreshComments() { m_toolbar->setComments(m_store.diffComments(m_workspaceId)); }

void ChangesView::addComment(qint64 line, const QString& text)
{
    // With no diff on screen the comment would have no file to belong to.
    if (!m_shownPath)
        return;
    // The store takes the whole list, so the new comment is added to a copy and written back.
    QList<DiffComment> comments = m_store.diffComments(m_workspaceId);
    DiffComment comment;
    comment.path = *m_shownPath;
    comment.line = line;
    comment.text = text;
    comments.append(comment);
    m_store.setDiffComments(m_workspaceId, comments);
}

void ChangesView::sendComments()
{
    const QList<DiffComment> comments = m_store.diffComments(m_workspaceId);
    if (comments.isEmpty())
        return;
    m_store.send(message(comments), m_workspaceId, false);
    // Cleared once handed over, so a second press finds an empty list and sends nothing.
    m_store.setDiffComments(m_workspaceId, {});
}

void ChangesView::discardComments() { m_store.setDiffComments(m_workspaceId, {}); }

void ChangesView::fillFileMenu(QMenu& menu)
{
    // The action's data carries the enum value, which showFileMenu() casts back to a FileAction.
    menu.addAction(u"Preview"_s)->setData(int(FileAction::preview));
    menu.addAction(u"Open"_s)->setData(int(FileAction::open));
    menu.addAction(u"Reveal in Files"_s)->setData(int(FileAction::reveal));
}

void ChangesView::perform(FileAction action, const QString& path)
{
    // Opening and revealing need the full path, while the preview handler gets the path relative
    // to the workspace.
    const QString full = workspace().path + u'/' + path;
    switch (action) {
    case FileAction::preview:
        // Last: the inspector may replace this view in answer.
        if (m_onPreview)
            m_onPreview(path);
        return;
    case FileAction::open: Launcher::shared().openFile(full); return;
    case FileAction::reveal: Launcher::shared().revealFile(full); return;
    }
}

void ChangesView::showFileMenu(const QPoint& pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid())
        return;
    // Copied before the menu opens: a reload can run inside the menu's event loop and put another
    // file in this row.
    const QString path = m_model->file(index.row()).path;
    // Acted on after the menu has closed, never from inside its event loop.
    QMenu menu;
    fillFileMenu(menu);
    const QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    // exec() returns null when the menu is dismissed without a choice.
    if (chosen)
        perform(FileAction(chosen->data().toInt()), path);
}

QWidget* ChangesView::spinner() const { return m_toolbar->spinner(); }
