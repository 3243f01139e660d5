/*
 * Runs the pane for one cloud project: widgets report clicks and edits, the view changes its own
 * fields, and refresh() pushes those fields back into the header, tool bar, list, body and busy
 * label. Calls to the service are coroutines that hold a QPointer to the view and test it after
 * the wait, before they touch a member. A read is applied if its ticket is still current, so late
 * replies fall away. Saves pass through a queue shared with a coroutine that can outlive the view.
 * Failures go through showFailure() to a single alert, whose text is replaced while it is open.
 */
#include "features/cloud/CloudProjectView.h"

#include "core/appstore/AppStore.h"
#include "features/cloud/CloudBusyLabel.h"
#include "features/cloud/CloudEditorBody.h"
#include "features/cloud/CloudEditorHeader.h"
#include "features/cloud/CloudEmptyState.h"
#include "features/cloud/CloudFileList.h"
#include "features/cloud/CloudFilePaths.h"
#include "features/cloud/CloudProjectToolbar.h"
#include "features/cloud/CodeEditor.h"
#include "features/cloud/sheets/ProjectSheet.h"
#include "features/cloud/ProjectSheets.h"
#include "platform/Launcher.h"
#include "shared/cloud/CloudStore.h"
#include "shared/cloud/CloudTools.h"
#include "shared/cloud/MCPClient.h"
#include "shared/cloud/ToolOutcome.h"
#include "shared/components/AlertBox.h"
#include "shared/components/Divider.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace {

// busy() hands these out and refreshBusy() puts them on the floating label.
const QString saving = u"Saving…"_s;
const QString deploying = u"Deploying to Vercel…"_s;

// The colour is resolved to a fixed value for the current appearance, so restyle() has to call
// this again when the appearance changes. Without autoFillBackground the palette's Window colour
// would not be painted for a plain child widget.
void fill(QWidget* widget, const ThemeColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color.resolve(widget));
    widget->setPalette(palette);
}

// The pane's parts sit edge to edge; the dividers and fills draw their bounds.
QVBoxLayout* flushColumn(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// Owned jointly by the view and runSaves(), so texts still waiting survive the view's destruction
// and are written. `running` is true from the save() that starts the loop until the loop has found
// the queue empty; it keeps a second loop from starting beside the first.
struct CloudProjectView::SaveQueue {
    struct Item {
        QString path;
        QString content;
    };
    // An item carries its own path and text, so typing on or opening another file does not alter a
    // write that is waiting.
    QList<Item> items;
    bool running = false;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a sheet is added. The empty string is returned just for a value outside the enum.
QString CloudProjectView::rawValue(CloudSheet sheet)
{
    switch (sheet) {
    case CloudSheet::agent: return u"agent"_s;
    case CloudSheet::checkpoints: return u"checkpoints"_s;
    case CloudSheet::dependencies: return u"dependencies"_s;
    case CloudSheet::history: return u"history"_s;
    case CloudSheet::comments: return u"comments"_s;
    case CloudSheet::search: return u"search"_s;
    case CloudSheet::env: return u"env"_s;
    case CloudSheet::deployments: return u"deployments"_s;
    case CloudSheet::settings: return u"settings"_s;
    }
    return QString();
}

// Inverts rawValue() by comparing its result for the listed sheets, so the spellings stand in one
// place. A new sheet must join this list too, or its text gives nullopt. The match is exact: "env"
// is found, "Env" is not.
std::optional<CloudProjectView::CloudSheet> CloudProjectView::sheetFromRawValue(const QString& raw)
{
    for (CloudSheet sheet : {CloudSheet::agent, CloudSheet::checkpoints, CloudSheet::dependencies, CloudSheet::history,
                             CloudSheet::comments, CloudSheet::search, CloudSheet::env, CloudSheet::deployments,
                             CloudSheet::settings}) {
        if (rawValue(sheet) == raw)
            return sheet;
    }
    return std::nullopt;
}

CloudProjectView::CloudProjectView(AppStore& store, CloudStore& cloud, MCPClient& client, QString projectID,
                                   QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_cloud(cloud)
    , m_client(client)
    , m_projectID(std::move(projectID))
    , m_saves(std::make_shared<SaveQueue>())
{
    setObjectName(u"cloudProject"_s);
    QVBoxLayout* outer = flushColumn(this);

    // The window takes the tool bar while the pane shows; until then it is the pane's.
    m_toolbar = new CloudProjectToolbar(m_projectID, this);
    m_toolbar->hide();

    // The builders set the widget pointers that connectControls(), restyle() and refresh() use
    // without a null check, so they have to come first.
    outer->addWidget(buildColumns());
    // Kept out of the layout so that it floats over the columns: resizeEvent() places it and
    // refreshBusy() shows and raises it.
    m_busyLabel = new CloudBusyLabel(this);
    m_busyLabel->hide();
    addSaveShortcut();
    connectControls();
    connect(&m_cloud, &CloudStore::projectsChanged, this, &CloudProjectView::projectChanged);
    // canSave() depends on the sign-in, so the header's state is computed again when that changes.
    connect(&m_cloud, &CloudStore::signedInChanged, this, &CloudProjectView::refresh);
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });

    projectChanged();
    refresh();
    // The returned task is dropped here. A QCoro coroutine runs on without it, and reloadFiles()
    // checks for itself whether the view still exists.
    reloadFiles();
}

QSplitter* CloudProjectView::buildColumns()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"cloudColumns"_s);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    split->addWidget(buildFileColumn(split));
    split->addWidget(buildEditorColumn(split));
    // Extra width goes to the editor. The file column keeps its width until the handle is dragged,
    // within kListMin and kListMax.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The splitter treats these as proportions and scales them to the width it really has.
    split->setSizes({kListIdeal, 800});
    return split;
}

QWidget* CloudProjectView::buildFileColumn(QWidget* parent)
{
    m_fileColumn = new QWidget(parent);
    m_fileColumn->setObjectName(u"fileColumn"_s);
    m_fileColumn->setMinimumWidth(kListMin);
    m_fileColumn->setMaximumWidth(kListMax);
    QVBoxLayout* layout = flushColumn(m_fileColumn);
    layout->addWidget(buildFilterBox(m_fileColumn));
    m_list = new CloudFileList(m_fileColumn);
    layout->addWidget(m_list, 1);
    return m_fileColumn;
}

// Two nested widgets: the outer box gives the margin of 10, the inner row is the rounded field
// that restyle() colours by its object name. Adding the row to the box's layout makes the box its
// parent.
QWidget* CloudProjectView::buildFilterBox(QWidget* parent)
{
    m_filterRow = new QWidget(parent);
    m_filterRow->setObjectName(u"filterRow"_s);
    auto* rowLayout = new QHBoxLayout(m_filterRow);
    rowLayout->setContentsMargins(8, 8, 8, 8);
    rowLayout->setSpacing(6);
    m_filterIcon = new QLabel(m_filterRow);
    rowLayout->addWidget(m_filterIcon);
    m_filterField = new QLineEdit(m_filterRow);
    m_filterField->setObjectName(u"filter"_s);
    m_filterField->setPlaceholderText(u"Filter files"_s);
    m_filterField->setFrame(false);
    m_filterField->setClearButtonEnabled(true);
    m_filterField->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    rowLayout->addWidget(m_filterField, 1);
    auto* box = new QWidget(parent);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    boxLayout->addWidget(m_filterRow);
    return box;
}

QWidget* CloudProjectView::buildEditorColumn(QWidget* parent)
{
    m_editorColumn = new QWidget(parent);
    m_editorColumn->setObjectName(u"editorColumn"_s);
    QVBoxLayout* layout = flushColumn(m_editorColumn);
    m_header = new CloudEditorHeader(m_editorColumn);
    layout->addWidget(m_header);
    layout->addWidget(new Divider(m_editorColumn));
    m_body = new CloudEditorBody(m_editorColumn);
    layout->addWidget(m_body, 1);
    // Both belong to the body; the pointers are kept to connect the editor and to set the empty
    // state's title.
    m_editor = m_body->editor();
    m_empty = m_body->emptyState();
    return m_editorColumn;
}

void CloudProjectView::addSaveShortcut()
{
    auto* saveShortcut = new QAction(this);
    saveShortcut->setShortcut(QKeySequence::Save);
    // Works while the focus is in the pane or a child of it, such as the editor or the filter
    // field. The action must be added to the pane, since the context is judged by the widgets that
    // hold the action.
    saveShortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(saveShortcut);
    connect(saveShortcut, &QAction::triggered, this, &CloudProjectView::save);
}

void CloudProjectView::connectControls()
{
    connect(m_filterField, &QLineEdit::textChanged, this, &CloudProjectView::setFilter);
    connect(m_list, &CloudFileList::pathChosen, this, [this](const QString& path) { select(path); });
    // Typing lands in m_content, and refresh() then derives the unsaved mark and canSave() by
    // comparing it with m_original.
    connect(m_editor, &CodeEditor::textEdited, this, [this](const QString& text) {
        m_content = text;
        refresh();
    });
    connect(m_header, &CloudEditorHeader::previewChosen, this, &CloudProjectView::setShowPreview);
    connect(m_header, &CloudEditorHeader::historyRequested, this, [this] { presentSheet(CloudSheet::history); });
    connect(m_header, &CloudEditorHeader::commentsRequested, this, [this] { presentSheet(CloudSheet::comments); });
    connect(m_header, &CloudEditorHeader::saveRequested, this, &CloudProjectView::save);
    connect(m_toolbar, &CloudProjectToolbar::sheetRequested, this, &CloudProjectView::presentSheet);
    // deploy(), showAllComments() and reloadFiles() return tasks; the lambdas discard them and the
    // coroutines carry on alone.
    connect(m_toolbar, &CloudProjectToolbar::deployRequested, this, [this] { deploy(); });
    connect(m_toolbar, &CloudProjectToolbar::allCommentsRequested, this, [this] { showAllComments(); });
    connect(m_toolbar, &CloudProjectToolbar::refreshFilesRequested, this, [this] { reloadFiles(); });
}

// Palette, style sheet and pixmap hold colours already resolved for one appearance, so they are
// all made again on a change. The constructor calls this once for the first look.
void CloudProjectView::restyle()
{
    fill(m_fileColumn, Theme::surface);
    fill(m_editorColumn, Theme::canvas);
    m_filterRow->setStyleSheet(
        u"#filterRow { background: %1; border-radius: 8px; }"_s.arg(Theme::raised.resolve(this).name()));
    m_filterIcon->setPixmap(Icons::pixmap("magnifyingglass"_sf, Theme::subtle.resolve(this),
                                          Icons::boxForTextSize(12), Icons::Weight::regular, devicePixelRatioF()));
}

CloudProjectView::~CloudProjectView() = default;

// Looked up by ID at each call and returned as a copy, so a rename or a deletion in the store
// shows at the next refresh and no reference into the store's list is kept.
std::optional<CloudProject> CloudProjectView::project() const
{
    for (const CloudProject& project : m_cloud.projects()) {
        if (project.id == m_projectID)
            return project;
    }
    return std::nullopt;
}

QString CloudProjectView::title() const
{
    const std::optional<CloudProject> record = project();
    return record ? record->name : u"Quillmere"_s;
}

QToolBar* CloudProjectView::toolBar() const { return m_toolbar; }

AlertBox* CloudProjectView::alert() const { return m_alert; }

QWidget* CloudProjectView::emptyState() const { return m_empty; }

QWidget* CloudProjectView::busyLabel() const { return m_busyLabel; }

MarkdownView* CloudProjectView::markdownPreview() const { return m_body->markdown(); }

SizedWebSnippet* CloudProjectView::webPreview() const { return m_body->web(); }

QStackedWidget* CloudProjectView::body() const { return m_body; }

void CloudProjectView::setFilter(const QString& filter)
{
    // This check ends the round trip with the field. setFilter("cs") stores "cs" and calls
    // setText(), whose textChanged comes back here with "cs" and returns. That is why m_filter is
    // assigned before the field is.
    if (filter == m_filter)
        return;
    m_filter = filter;
    if (m_filterField->text() != filter)
        m_filterField->setText(filter);
    refreshList();
}

// Keeps the order of m_files, which reloadFiles() has already sorted.
QStringList CloudProjectView::listedFiles() const
{
    QStringList listed;
    for (const QString& path : m_files) {
        if (CloudFilePaths::matches(path, m_filter))
            listed.append(path);
    }
    return listed;
}

// m_content belongs to m_openPath, so there must be an open path, no read under way and a choice
// that has not moved to another file. A running save or deploy does not stand in the way: save()
// queues the text behind the others.
bool CloudProjectView::canSave() const
{
    return m_cloud.signedIn() && !m_loadingFile && m_openPath && m_selected == m_openPath && hasUnsavedChanges();
}

// A save can run during a deploy; the deploy's text then takes precedence.
std::optional<QString> CloudProjectView::busy() const
{
    if (m_deploying)
        return deploying;
    if (m_saves->running)
        return saving;
    return std::nullopt;
}

void CloudProjectView::setShowPreview(bool preview)
{
    if (preview == m_showPreview)
        return;
    m_showPreview = preview;
    refresh();
}

void CloudProjectView::select(std::optional<QString> path)
{
    // Compares with the choice, not with the open file. A second click on a file that is still
    // loading starts no second read, while a click back on the file open before does read it
    // again. Setting the list's choice again puts its row right.
    if (path == m_selected) {
        m_list->setChosen(m_selected);
        return;
    }
    openFile(std::move(path));
}

void CloudProjectView::setContent(const QString& text)
{
    m_content = text;
    refresh();
}

// Asks, reads, then applies. m_selected moves to the new path before the read, m_openPath only
// after it succeeds; in between m_openPath, m_content and m_original still describe the file open
// before. The path is taken by value because the coroutine's frame must keep it across the waits.
QCoro::Task<> CloudProjectView::openFile(std::optional<QString> path)
{
    QPointer<CloudProjectView> self(this);
    if (!path) {
        // Nothing to read: the editor empties at once, and a read still on its way is void.
        m_readTicket.next();
        m_selected.reset();
        m_openPath.reset();
        m_content.clear();
        m_original.clear();
        // The voided read returns at its ticket check without clearing this flag, so it has to be
        // cleared here or the body would go on showing the loading state.
        m_loadingFile = false;
        refresh();
        co_return;
    }
    if (hasUnsavedChanges()) {
        // The list shows the row clicked while the question is up.
        const bool discard = co_await confirmDiscard();
        if (!self)
            co_return;
        if (!discard) {
            m_list->setChosen(m_selected);
            co_return;
        }
        // The edits go before the read starts. If the read fails, the former file comes back with
        // its original text, and a further click meanwhile raises no second question.
        m_content = m_original;
    }
    m_selected = path;
    // Choosing a.txt and then b.txt before the first reply makes the first ticket stale. The reply
    // for a.txt is then dropped, whether it comes before or after the one for b.txt.
    const quint64 ticket = m_readTicket.next();
    m_loadingFile = true;
    refresh();

    MCPClient* client = &m_client;
    const ToolCall call = CloudTools::readProjectFile(m_projectID, *path);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    // The pointer is tested first because the ticket is a member of the view.
    if (!self || !m_readTicket.isCurrent(ticket))
        co_return;
    m_loadingFile = false;
    if (!outcome.ok()) {
        // The choice falls back to the file still open. If none was, both are empty and the body
        // shows the empty state again.
        m_selected = m_openPath;
        showFailure(outcome.error);
    } else {
        m_openPath = path;
        // Both texts start out equal, so a freshly read file has no unsaved changes.
        m_content = outcome.text();
        m_original = outcome.text();
    }
    refresh();
}

// Replaces the list after a good reply; on failure the old list stays. The choice and the open
// file are left alone, even if the new list no longer has their path. Entries whose path is not a
// string are skipped.
QCoro::Task<> CloudProjectView::reloadFiles()
{
    QPointer<CloudProjectView> self(this);
    MCPClient* client = &m_client;
    const ToolCall call = CloudTools::listProjectFiles(m_projectID);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (!self)
        co_return;
    if (!outcome.ok()) {
        showFailure(outcome.error);
        co_return;
    }
    QStringList paths;
    for (const QJsonObject& file : CloudTools::objects(outcome.structured(), u"files"_s)) {
        const QJsonValue path = file.value(u"path"_s);
        if (path.isString())
            paths.append(path.toString());
    }
    m_files = CloudFilePaths::sorted(paths);
    refreshList();
}

QCoro::Task<> CloudProjectView::reloadFilesAndReopen()
{
    QPointer<CloudProjectView> self(this);
    co_await reloadFiles();
    if (!self)
        co_return;
    // Read after the reload, since the choice can change during the wait. openFile() is called
    // directly because select() would return at once for the path already chosen.
    const std::optional<QString> path = m_selected;
    co_await openFile(path);
}

void CloudProjectView::save()
{
    if (!canSave())
        return;
    // Path and text are copied as they are now; typing on does not change this write.
    m_saves->items.append({*m_openPath, m_content});
    if (!m_saves->running) {
        // Set before the call, because the coroutine starts running at once and clears the flag
        // itself at its end. While it is set, the running loop picks up the new item.
        m_saves->running = true;
        runSaves(this, &m_client, m_projectID, m_saves);
    }
    refresh();
}

// Static, with its arguments held by value, so that it can finish without the view. The client is
// a plain pointer and must therefore outlive the loop.
QCoro::Task<> CloudProjectView::runSaves(QPointer<CloudProjectView> view, MCPClient* client, QString projectID,
                                         std::shared_ptr<SaveQueue> queue)
{
    // One write at a time: a later text must never be overtaken by an earlier one.
    while (!queue->items.isEmpty()) {
        // The item leaves the queue before its write ends, so an empty queue does not mean that no
        // save is running; `running` tells that.
        const SaveQueue::Item item = queue->items.takeFirst();
        const ToolCall call = CloudTools::writeFile(projectID, item.path, item.content);
        const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
        // Without a pane there is nowhere to show a failure, so it is logged, and the items left
        // are still written.
        if (!view) {
            if (!outcome.ok())
                qCWarning(lcUi) << "saving a cloud file after its pane closed failed";
            continue;
        }
        // The original becomes the text that was written, not the text now on screen: save "ab",
        // type on to "abc", and the file still counts as unsaved after the reply. If another file
        // is open by then, m_original is that file's and stays as it is. After a failure the text
        // stays unsaved and the loop goes on with the next item.
        if (!outcome.ok())
            view->showFailure(outcome.error);
        else if (view->m_openPath == item.path)
            view->m_original = item.content;
        view->refresh();
    }
    // There is no wait between finding the queue empty and this line, so no save() on the same
    // thread can add an item that nobody would take up.
    queue->running = false;
    if (view)
        view->refresh();
}

QCoro::Task<> CloudProjectView::deploy()
{
    QPointer<CloudProjectView> self(this);
    const std::optional<CloudProject> record = project();
    const QString name = record ? record->name : u"this project"_s;
    const QString question = u"Deploy "_s + name + u" to production?"_s;
    const QString explanation = u"Quillmere builds the project on Vercel and publishes it to its production URL."_s;
    const QStringList buttons{u"Deploy"_s, u"Cancel"_s};
    const std::optional<int> answer = co_await AlertBox::ask(this, question, explanation, buttons);
    // The answer is the button's index, 0 for Deploy. An empty answer is unequal to 0 too, so
    // closing the question deploys nothing.
    if (!self || answer != 0)
        co_return;
    m_deploying = true;
    refresh();
    MCPClient* client = &m_client;
    const ToolCall call = CloudTools::deployProject(m_projectID);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (!self)
        co_return;
    m_deploying = false;
    if (!outcome.ok()) {
        showFailure(outcome.error);
    } else {
        const QJsonValue url = outcome.structured().value(u"url"_s);
        // The address is optional in the reply: without a valid one nothing is opened, and the
        // service's report is shown all the same.
        if (url.isString()) {
            const QUrl address(url.toString(), QUrl::StrictMode);
            if (address.isValid() && !Launcher::shared().openUrl(address))
                qCWarning(lcUi) << "the deployment's address was not opened";
        }
        showInfo(outcome.text());
    }
    refresh();
}

// Asks here because openFile() without a path empties the editor with no question. The file is
// closed before the sheet is made, so the sheet is built with no file chosen.
QCoro::Task<> CloudProjectView::showAllComments()
{
    QPointer<CloudProjectView> self(this);
    if (hasUnsavedChanges()) {
        const bool discard = co_await confirmDiscard();
        if (!self || !discard)
            co_return;
    }
    co_await openFile(std::nullopt);
    if (!self)
        co_return;
    presentSheet(CloudSheet::comments);
}

void CloudProjectView::presentSheet(CloudSheet sheet)
{
    // Set and announced before the sheet is made. If none can be made, openSheet() calls
    // sheetDismissed(), which finds it set, clears it and announces that too.
    m_sheet = sheet;
    emit sheetChanged();
    openSheet(sheet);
}

void CloudProjectView::sheetDismissed()
{
    if (!m_sheet)
        return;
    m_sheet.reset();
    emit sheetChanged();
}

void CloudProjectView::openSheet(CloudSheet sheet)
{
    // One sheet at a time, made afresh; `sheet` is set while it is up. The history without
    // a chosen file and the settings without the store's record have no sheet.
    ProjectSheet* dialog = ProjectSheets::make(*this, sheet, m_store, m_cloud, m_client);
    if (!dialog) {
        sheetDismissed();
        return;
    }
    // QDialog emits finished for accepting and rejecting alike; connecting before present() makes
    // sure no early end is missed.
    connect(dialog, &QDialog::finished, this, &CloudProjectView::sheetDismissed);
    dialog->present();
}

// Equal texts turn hasUnsavedChanges() and holdsUnsavedWork() false. The file itself stays open.
void CloudProjectView::dropUnsavedChanges()
{
    m_content = m_original;
    refresh();
}

QCoro::Task<bool> CloudProjectView::confirmDiscard()
{
    const QString question = u"Discard unsaved changes?"_s;
    const QStringList buttons{u"Discard"_s, u"Cancel"_s};
    const std::optional<int> answer = co_await AlertBox::ask(this, question, QString(), buttons);
    // Only reports the choice; dropping the edits is left to the caller. No answer counts as
    // Cancel.
    co_return answer == 0;
}

QCoro::Task<bool> CloudProjectView::confirmLeave()
{
    if (m_cloud.signedIn()) {
        const bool discard = co_await confirmDiscard();
        co_return discard;
    }
    // The service ended the sign-in under unsaved edits: they cannot be saved now, but they
    // stay on screen for as long as the person wants them, to copy them elsewhere.
    QString explanation;
    // The store's error is quoted just when its heading is the signed-out one, so an unrelated
    // failure does not end up in this explanation.
    if (m_cloud.error() && m_cloud.errorHeading() == CloudStore::signedOutHeading())
        explanation = *m_cloud.error() + u"\n\n"_s;
    explanation += u"Your changes to "_s + m_openPath.value_or(u"the open file"_s)
                   + u" are not saved. Keep the file open to copy them, or discard them."_s;
    const QStringList buttons{u"Discard Changes"_s, u"Keep Open"_s};
    QPointer<AlertBox> box = new AlertBox(this, CloudStore::signedOutHeading(), explanation, buttons);
    box->setObjectName(u"signedOutAlert"_s);
    // Index 0 is Discard Changes. Escape is tied to the other button, so a reflex press keeps the
    // edits.
    box->setDestructive(0);
    box->setEscapeButton(box->buttonAt(1));
    // The box is a child of the pane and can be destroyed with it during the wait, hence the test
    // before deleteLater().
    const std::optional<int> answer = co_await box->answer();
    if (box)
        box->deleteLater();
    co_return answer == 0;
}

void CloudProjectView::showFailure(const QString& text)
{
    // A call that failed because the service ended the sign-in says nothing more here: the
    // sign-out is shown once, by the sidebar, or by the question about unsaved edits.
    if (!m_cloud.signedIn())
        return;
    showInfo(text);
}

void CloudProjectView::showInfo(const QString& text)
{
    m_info = text;
    // While an alert is up, a further message replaces its text instead of stacking a second box.
    if (m_alert) {
        m_alert->setInformative(text);
        return;
    }
    // The alert's message is the service's text, shown as written.
    m_alert = new AlertBox(this, u"Quillmere"_s, text, {u"OK"_s});
    QPointer<CloudProjectView> self(this);
    QPointer<AlertBox> box = m_alert;
    // The lambda captures nothing and takes both pointers as parameters. Parameters are copied
    // into the coroutine's frame, whereas captures would vanish with the lambda when showInfo()
    // returns.
    auto wait = [](QPointer<CloudProjectView> self, QPointer<AlertBox> box) -> QCoro::Task<> {
        co_await box->answer();
        if (box)
            box->deleteLater();
        if (self)
            self->m_info.reset();
    };
    wait(self, box);
}

// Also run by the constructor, when the store may hold no record yet; the window is then titled
// "Quillmere" and the empty state "Project".
void CloudProjectView::projectChanged()
{
    setWindowTitle(title());
    m_empty->setTitle(project() ? project()->name : u"Project"_s);
    refresh();
}

// Pushes the fields to the widgets in one direction and can be repeated at will. A method that
// changes the choice, the texts or a busy flag must call it afterwards. The list's paths are not
// part of it; refreshList() sets those.
void CloudProjectView::refresh()
{
    const std::optional<CloudProject> record = project();
    CloudEditorHeader::State state;
    state.path = m_selected;
    state.unsaved = hasUnsavedChanges();
    state.hasPreview = m_selected && CloudFilePaths::previewOf(*m_selected) != CloudFilePaths::Preview::none;
    state.preview = m_showPreview;
    state.canSave = canSave();
    state.description = record ? record->description.value_or(QString()) : QString();
    m_header->setState(state);
    m_toolbar->setProject(record, busy().has_value());
    m_list->setChosen(m_selected);
    refreshBody();
    refreshBusy();
}

// A chosen file that the filter hides stays chosen and open; the choice is set again because the
// paths were just replaced.
void CloudProjectView::refreshList()
{
    m_list->setPaths(listedFiles());
    m_list->setChosen(m_selected);
}

void CloudProjectView::refreshBody()
{
    // Tested first, because m_openPath still names the former file while the next one loads.
    if (m_loadingFile)
        m_body->showLoading();
    else if (!m_openPath)
        m_body->showEmpty();
    else
        m_body->showFile(*m_openPath, m_content, m_showPreview);
}

void CloudProjectView::refreshBusy()
{
    const std::optional<QString> text = busy();
    m_busyLabel->setVisible(text.has_value());
    if (!text)
        return;
    m_busyLabel->setText(*text);
    m_busyLabel->raise();
}

void CloudProjectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_busyLabel->place();
}
