/*
 * Builds the message box of a chat: queued messages, suggestion list, text editor and controls
 * stacked in one card, with a shadow painted behind it. Text changes reach draftEdited(), which
 * resets the highlight and refreshes the suggestions, while handleKey() uses keys to pick a
 * suggestion, send, or switch the plan mode. Queue, running state and workspace are read from the
 * store and read again on its signals. Attachments given as data, dropped or picked in the dialog
 * end in addReferences(), which adds text to the draft. The worktree's files arrive later from a
 * coroutine that may outlive the composer.
 */
#include "features/chat/Composer.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/chat/Attachments.h"
#include "features/chat/ComposerControls.h"
#include "features/chat/ComposerEditor.h"
#include "features/chat/QueuedRow.h"
#include "features/suggestions/SuggestionList.h"
#include "features/suggestions/Suggestions.h"
#include "shared/components/AfterFirstPaint.h"
#include "shared/components/MaxWidthBox.h"
#include "shared/components/UiLog.h"
#include "shared/theme/RenderCache.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 16;

// Three box blurs approximate a gaussian well enough for a soft shadow. Works on the alpha
// bytes and the line through raw pointers: the image is small, but a per-pixel scanLine()
// call or a list's detach check costs more than the sums.
void blurAlpha(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    std::vector<int> buffer(std::max(w, h));
    int* const line = buffer.data();
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int outer = horizontal ? h : w;
            const int inner = horizontal ? w : h;
            // Pixels are four bytes apart along a row and a whole stride apart down a column, so
            // the same loop serves both directions.
            const qsizetype step = horizontal ? 4 : stride;
            for (int o = 0; o < outer; ++o) {
                // Offset 3 is the alpha byte of a 32-bit ARGB pixel in little-endian memory; the
                // other three bytes are left alone, which works because the mask is drawn in
                // black.
                uchar* first = bits + (horizontal ? o * stride : qsizetype(o) * 4) + 3;
                // The line is copied first, since the running sum still needs original values that
                // the loop below has overwritten.
                for (int i = 0; i < inner; ++i)
                    line[i] = first[i * step];
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += (i >= 0 && i < inner) ? line[i] : 0;
                for (int i = 0; i < inner; ++i) {
                    first[i * step] = uchar(sum / (2 * radius + 1));
                    const int add = i + radius + 1;
                    const int drop = i - radius;
                    sum += (add < inner ? line[add] : 0) - (drop >= 0 ? line[drop] : 0);
                }
            }
        }
    }
}

// How far from a card's corner its rounded outline and the widest blur reach; past this
// the shadow of a straight edge is the same all along it, so one strip can be stretched.
constexpr int kShadowReach = 64;

// Draws `patch`, the shadow of a card at most 2 * kShadowReach + 2 wide and high, over
// `target`: the corners as they are and the middle row and column stretched.
void drawStretched(QPainter& p, const QRectF& target, const QPixmap& patch)
{
    const qreal dpr = patch.devicePixelRatio();
    const QSizeF source = QSizeF(patch.size()) / dpr;
    // Per axis: the logical size of each end; the two or three units between them stretch.
    const qreal endX = std::max(0.0, std::floor((source.width() - 2) / 2));
    const qreal endY = std::max(0.0, std::floor((source.height() - 2) / 2));
    // For a patch 150 wide endX is floor(148 / 2) = 74, so the cuts fall at 0, 74, 76 and 150.
    // Over a target 800 wide the ends keep their 74 units and the middle 2 stretch to 652.
    const qreal xs[] = {0, endX, source.width() - endX, source.width()};
    const qreal ys[] = {0, endY, source.height() - endY, source.height()};
    const qreal txs[] = {target.left(), target.left() + endX, target.right() - endX, target.right()};
    const qreal tys[] = {target.top(), target.top() + endY, target.bottom() - endY, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Source rectangles are in the pixmap's device pixels, target rectangles in logical
            // units, hence the factor on one side only.
            const QRectF from(QPointF(xs[col], ys[row]) * dpr, QPointF(xs[col + 1], ys[row + 1]) * dpr);
            const QRectF to(QPointF(txs[col], tys[row]), QPointF(txs[col + 1], tys[row + 1]));
            if (from.isEmpty() || to.isEmpty())
                continue;
            p.drawPixmap(to, patch, from);
        }
    }
}

// A folder chosen in the dialog is taken as it is rather than opened: Open with folders
// selected accepts them with the files. Double-clicking a folder still opens it.
class AttachmentDialog : public QFileDialog {
public:
    explicit AttachmentDialog(QWidget* parent)
        : QFileDialog(parent, u"Attach"_s)
    {
        // accept() looks through Qt's own list and tree views, and a native dialog has neither.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setAcceptMode(QFileDialog::AcceptOpen);
    }

    QStringList chosen;

    void accept() override
    {
        QStringList paths;
        for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(findChild<QListView*>(u"listView"_s)),
                                        static_cast<QAbstractItemView*>(findChild<QTreeView*>(u"treeView"_s))}) {
            if (!view || !view->isVisible() || !view->selectionModel())
                continue;
            // selectedRows() gives one index per row, so the tree's extra columns do not repeat a
            // path.
            for (const QModelIndex& index : view->selectionModel()->selectedRows())
                paths << index.data(QFileSystemModel::FilePathRole).toString();
        }
        paths.removeAll(QString());
        if (paths.isEmpty()) {
            QFileDialog::accept();
            chosen = selectedFiles();
            return;
        }
        // Set before QDialog::accept(), because the accepted signal makes pickAttachments() read
        // it. The file dialog's own accept() would enter a selected folder instead of closing.
        chosen = paths;
        QDialog::accept();
    }
};

} // namespace

// Paints the card's face and outline from the composer's focus and drop state and forwards drag
// events to handleDrag(). The shadow reaches outside this widget's rectangle, so
// Composer::paintEvent() draws it.
class Composer::Card : public QWidget {
public:
    explicit Card(Composer* composer)
        : QWidget(nullptr)
        , m_composer(composer)
    {
        setAcceptDrops(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        p.fillPath(Squircle::path(box, kRadius), Theme::surface.resolve(this));
        const qreal t = m_composer->m_focus;
        // The outline eases between its two states as the shadow does.
        QColor border = Theme::border.resolve(this);
        QColor accent = Theme::accent.opacity(0.6).resolve(this);
        // m_focus runs from 0 to 1, so the outline grows from 1 to 1.5 wide; at 0.5 it is 1.25
        // wide and its colour halfway between border and accent, alpha included.
        const qreal width = 1 + 0.5 * t;
        QColor line;
        line.setRgbF(border.redF() + (accent.redF() - border.redF()) * t,
                     border.greenF() + (accent.greenF() - border.greenF()) * t,
                     border.blueF() + (accent.blueF() - border.blueF()) * t,
                     border.alphaF() + (accent.alphaF() - border.alphaF()) * t);
        p.fillPath(Squircle::innerStroke(box, kRadius, width), line);
        if (m_composer->m_dropTargeted) {
            QPen pen(Theme::accent.resolve(this), 2);
            // Qt counts dashes in line widths: 3 × 2 = 6 drawn, 6 left out.
            pen.setDashPattern({3, 3});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen's width, so the 2-wide line stays wholly inside the widget and
            // is not clipped.
            p.drawPath(Squircle::path(box.adjusted(1, 1, -1, -1), kRadius - 1));
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override { m_composer->handleDrag(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { m_composer->handleDrag(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { m_composer->handleDrag(event); }
    void dropEvent(QDropEvent* event) override { m_composer->handleDrag(event); }

private:
    Composer* m_composer;
};

Composer::Composer(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspace(std::move(workspace))
    , m_chat(std::move(chat))
    , m_card(new Card(this))
    , m_queueBox(new QVBoxLayout)
    , m_list(new SuggestionList(m_card))
    , m_editor(new ComposerEditor(m_card))
    , m_controls(new ComposerControls(store, m_card))
    , m_focusAnimation(new QVariantAnimation(this))
{
    auto* stack = new QVBoxLayout(m_card);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    m_queueBox->setContentsMargins(0, 0, 0, 0);
    m_queueBox->setSpacing(10);
    stack->addLayout(m_queueBox);
    stack->addWidget(m_list);
    stack->addWidget(m_editor);
    stack->addWidget(m_controls);

    // The card is as tall as its content; the transcript takes the rest of the pane.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 6, 20, 16);
    outer->addWidget(new MaxWidthBox(m_card, kMaxCardWidth, this));
    outer->addStretch(1);

    m_list->hide();
    connect(m_list, &SuggestionList::chosen, this, &Composer::accept);

    m_editor->keyHandler = [this](QKeyEvent* e) { return handleKey(e); };
    m_editor->attachableData = &Composer::isAttachable;
    m_editor->attachData = [this](const QMimeData* data) { attach(data); };
    // Focus events go to the editor itself, but drag events go to its viewport, so both need the
    // filter.
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    connect(m_editor, &QTextEdit::textChanged, this, &Composer::draftEdited);

    connect(m_controls, &ComposerControls::sendRequested, this, &Composer::send);
    connect(m_controls, &ComposerControls::attachRequested, this, &Composer::pickAttachments);
    connect(m_controls, &ComposerControls::planToggled, this, [this] { setPlan(!m_plan); });

    m_focusAnimation->setDuration(150);
    m_focusAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_focus = v.toReal();
        update();
        m_card->update();
    });

    connect(&m_store, &AppStore::queuedChanged, this, [this](const QUuid& id) {
        if (id == m_chat.id)
            refreshQueue();
    });
    connect(&m_store, &AppStore::runningChanged, this, [this](const QUuid& id) {
        if (id == m_chat.id)
            refreshRunning();
    });
    connect(&m_store, &AppStore::workspaceChanged, this, [this](const QUuid& id) {
        if (id != m_workspace.id)
            return;
        const std::optional<AppStore::FoundChat> found = m_store.chat(m_chat.id);
        if (found)
            setChat(found->workspace, found->chat);
    });

    m_controls->setChat(m_chat);
    refreshQueue();
    refreshRunning();
    draftEdited();
    // Suggestions need the list only once typing starts: git and the login shell it asks
    // for wait for the window's first frame.
    AfterFirstPaint::followWindow(this, [this] {
        if (!m_filesAsked)
            loadFiles();
    });
}

Composer::~Composer() = default;

QWidget* Composer::card() const { return m_card; }

QString Composer::draft() const { return m_editor->rawText(); }

void Composer::setDraft(const QString& text) { m_editor->replaceText(text); }

void Composer::setChat(const Workspace& workspace, const ChatTab& chat)
{
    const bool otherWorkspace = workspace.id != m_workspace.id;
    m_workspace = workspace;
    m_chat = chat;
    m_controls->setChat(chat);
    updatePlaceholder();
    refreshList();
    if (otherWorkspace) {
        // The old workspace's paths are dropped here; until fetchFiles() delivers, further
        // matches() calls work with an empty file list.
        m_files = {};
        m_filesLoaded = false;
        loadFiles();
    }
}

void Composer::setPlan(bool plan)
{
    m_plan = plan;
    m_controls->setPlan(plan);
}

QList<Suggestion> Composer::matches() const
{
    return Suggestions::matches(draft(), m_workspace, m_chat.agent, m_files);
}

// Returns true for a key it has used up and false for one it leaves to the editor. Plain Tab and
// the arrows are used only while there are matches.
bool Composer::handleKey(QKeyEvent* event)
{
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const int key = event->key();
    const bool isTab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    // A held Return must not send or accept again and again; Up and Down may repeat to walk the
    // list.
    if ((isTab || isReturn) && event->isAutoRepeat())
        return false;
    if (!isTab && !isReturn && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // Ctrl+Tab and Ctrl+Shift+Tab always leave the editor, a list open or not.
    if (isTab && event->modifiers().testFlag(Qt::ControlModifier))
        return false;

    // X11 reports Shift+Tab as Backtab.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        setPlan(!m_plan);
        return true;
    }
    if (isReturn && shift)
        return false;

    const QList<Suggestion> found = matches();
    refreshList();
    // Clamped because the matches may have shrunk: highlight 4 with three matches gives 2. With no
    // matches it is -1, so it is used only after the emptiness checks.
    const int current = std::min<int>(m_highlighted, int(found.size()) - 1);
    if (isReturn) {
        // Return accepts a suggestion once the token has more than one character or starts with a
        // slash, and sends otherwise. With matches present, "/" alone accepts, while a lone "@"
        // sends the message as typed.
        const QString token = Suggestions::currentToken(draft());
        if (!found.isEmpty() && (token.size() > 1 || token.startsWith(u'/')))
            accept(found[current]);
        else
            send();
        return true;
    }
    if (found.isEmpty())
        return false;
    if (isTab) {
        accept(found[current]);
    } else if (key == Qt::Key_Down) {
        m_highlighted = std::min<int>(int(found.size()) - 1, m_highlighted + 1);
        refreshList();
    } else {
        m_highlighted = std::max(0, m_highlighted - 1);
        refreshList();
    }
    return true;
}

// Return, Tab and a choice in the list all end here. The token's characters at the end of the
// draft are replaced: for the token "@re", the last three give way to the suggestion's text and a
// space.
void Composer::accept(const Suggestion& suggestion)
{
    const QString token = Suggestions::currentToken(draft());
    m_editor->replaceEnd(token.size(), suggestion.insert + u' ');
    m_highlighted = 0;
    refreshList();
    m_editor->setFocus();
}

void Composer::send()
{
    const QString text = draft();
    setDraft(QString());
    m_store.send(text, m_chat.id, m_plan);
}

void Composer::draftEdited()
{
    m_highlighted = 0;
    const QString text = draft();
    m_controls->setBlank(text.trimmed().isEmpty());
    refreshList();
    emit draftChanged(text);
}

void Composer::refreshList()
{
    const QList<Suggestion> found = matches();
    if (found.isEmpty()) {
        m_list->hide();
        m_list->setItems({}, 0);
        return;
    }
    m_list->setItems(found, std::min<int>(m_highlighted, int(found.size()) - 1));
    m_list->show();
}

QList<QueuedRow*> Composer::queuedRows() const
{
    QList<QueuedRow*> rows;
    for (int i = 0; i < m_queueBox->count(); ++i)
        if (auto* row = qobject_cast<QueuedRow*>(m_queueBox->itemAt(i)->widget()))
            rows << row;
    return rows;
}

void Composer::refreshQueue()
{
    const QList<QueuedMessage> messages = m_store.queued(m_chat.id);
    const QList<QueuedRow*> rows = queuedRows();
    // An unchanged queue keeps its widgets. The size test comes first and guards the index into
    // messages.
    bool same = rows.size() == messages.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = rows[i]->message() == messages[i];
    if (same)
        return;
    for (QueuedRow* row : rows) {
        // Taken out of the layout now, so that queuedRows() no longer finds it, but deleted later:
        // the change may come from this row's own removeClicked signal, which is still being
        // delivered.
        m_queueBox->removeWidget(row);
        row->deleteLater();
    }
    for (const QueuedMessage& message : messages) {
        auto* row = new QueuedRow(message, m_card);
        connect(row, &QueuedRow::removeClicked, this,
                [this](const QUuid& messageId) { m_store.removeQueued(m_chat.id, messageId); });
        m_queueBox->addWidget(row);
    }
}

void Composer::refreshRunning()
{
    // Only this chat's own turn: the main chat shares its id with the workspace, whose
    // isRunning also counts the extra chats.
    m_running = m_store.running().contains(m_chat.id);
    m_controls->setRunning(m_running);
    updatePlaceholder();
}

void Composer::updatePlaceholder()
{
    const QString name = agentDisplayName(m_chat.agent);
    m_editor->setPlaceholder(m_running ? name + u" is working. Your next message will wait in line…"_s
                                       : u"Ask "_s + name + u" to build, fix or explain something…"_s);
}

void Composer::loadFiles()
{
    // Set when the request starts, not when it ends, so the first-paint callback does not start a
    // second one.
    m_filesAsked = true;
    // A detached task: fetchFiles catches everything itself.
    fetchFiles(QPointer<Composer>(this), m_workspace.path, m_workspace.id);
}

// The parameters are taken by value because the coroutine outlives the call; references could
// dangle after the first suspension. The QPointer turns null if the composer is destroyed
// meanwhile.
QCoro::Task<void> Composer::fetchFiles(QPointer<Composer> self, QString worktree, QUuid workspaceId)
{
    try {
        QStringList paths = co_await Suggestions::files(worktree);
        // Gone, or moved to another workspace, while git listed.
        if (!self || self->m_workspace.id != workspaceId)
            co_return;
        self->m_files = MentionFiles(std::move(paths));
        self->m_filesLoaded = true;
        self->refreshList();
    } catch (...) {
        // Nobody awaits this task, so an exception must end here; the composer goes on without
        // file suggestions.
        Failure::log(std::current_exception(), lcUi(), u"listing the worktree's files failed"_s);
    }
}

bool Composer::hasLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool Composer::isAttachable(const QMimeData* data)
{
    return data && (hasLocalFiles(data) || data->hasImage());
}

// Returns whether the data was of a kind it handles, even if nothing could be imported. Files win
// over an image when the data carries both.
bool Composer::attach(const QMimeData* data)
{
    if (hasLocalFiles(data)) {
        // Only local files: a web address's path must never name a file to copy.
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            if (const std::optional<QString> path = Attachments::importFile(url, m_workspace))
                addReferences({*path});
        }
        return true;
    }
    if (data && data->hasImage()) {
        if (const std::optional<QString> path = Attachments::saveImage(qvariant_cast<QImage>(data->imageData()), m_workspace))
            addReferences({*path});
        return true;
    }
    return false;
}

void Composer::addReferences(const QStringList& paths)
{
    const QString text = Attachments::appendingReferences(draft(), paths);
    const QString current = draft();
    // When the new text merely extends the draft, only the tail is inserted: from "see" to "see X"
    // that is a space and the X. Otherwise the whole draft is replaced.
    if (text.size() > current.size() && text.startsWith(current))
        m_editor->replaceEnd(0, text.mid(current.size()));
    else
        setDraft(text);
}

void Composer::pickAttachments()
{
    auto* dialog = new AttachmentDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The receiver ends the connection if the composer goes while the dialog is open.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        QStringList paths;
        for (const QString& chosen : dialog->chosen)
            if (const std::optional<QString> path = Attachments::importFile(QUrl::fromLocalFile(chosen), m_workspace))
                paths << *path;
        addReferences(paths);
    });
    dialog->open();
    emit pickerOpened(dialog);
}

// Shared by the card's own drag events and those of the editor's viewport. For the viewport, a
// true result makes eventFilter() keep the event from the editor.
bool Composer::handleDrag(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!hasLocalFiles(drag->mimeData())) {
            if (event->type() == QEvent::DragEnter)
                setDropTargeted(false);
            return false;
        }
        drag->acceptProposedAction();
        setDropTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop ends the drag without a DragLeave, so the dashed outline is cleared here.
        setDropTargeted(false);
        if (!hasLocalFiles(drop->mimeData()))
            return false;
        attach(drop->mimeData());
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

void Composer::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_card->update();
}

bool Composer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Starts from the current value, so a focus change in mid-fade turns round without a jump:
        // leaving at 0.4 runs from 0.4 to 0.
        m_focusAnimation->stop();
        m_focusAnimation->setStartValue(m_focus);
        m_focusAnimation->setEndValue(event->type() == QEvent::FocusIn ? 1.0 : 0.0);
        m_focusAnimation->start();
    }
    if (watched == m_editor->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            // Returning true stops the viewport's event, so the editor does not insert the dropped
            // addresses as text.
            return handleDrag(event);
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Composer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // An invalid size never equals the card's, so the next shadow() call drops both patches.
    if (event->type() == QEvent::PaletteChange)
        m_shadowSize = {};
}

QPixmap Composer::shadow(bool focused)
{
    // A card past the reach in either direction shares one patch for all its sizes, so the
    // card growing with its text draws no new shadow.
    const int span = 2 * kShadowReach + 2;
    // A card of 700 × 120 gives 130 × 120: the width is capped at 2 × 64 + 2, the height is below
    // that and kept.
    const QSize size = m_card->size().boundedTo(QSize(span, span));
    const QColor accent = Theme::accent.resolve(this);
    if (size != m_shadowSize || accent != m_shadowAccent) {
        m_shadowSize = size;
        m_shadowAccent = accent;
        m_shadows[0] = {};
        m_shadows[1] = {};
    }
    QPixmap& cached = m_shadows[focused ? 1 : 0];
    if (cached.isNull() && !size.isEmpty()) {
        const int radius = focused ? 18 : 10;
        QColor colour = focused ? accent : QColor(Qt::black);
        colour.setAlphaF(focused ? 0.18 : 0.08);
        const qreal dpr = devicePixelRatioF();
        // The blur is most of the composer's first paint: an earlier start's is read instead.
        const QString key = u"shadow|%1x%2|%3|%4|%5"_s.arg(size.width())
                                .arg(size.height())
                                .arg(dpr)
                                .arg(radius)
                                .arg(colour.rgba(), 0, 16);
        // The key holds what varies between calls: size, scale, radius and colour with alpha. The
        // corner radius and the blur are fixed in code and not in it, so after a change there the
        // same key would still find images kept from before.
        if (const QImage kept = RenderCache::find(key); !kept.isNull()) {
            cached = QPixmap::fromImage(kept);
            return cached;
        }
        // Leaves room for the blur on each side: a 130 × 120 card with radius 10 at scale 2 gives
        // (150 × 140) × 2 = 300 × 280 pixels.
        QImage image((size + QSize(2 * radius, 2 * radius)) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before blurAlpha() writes to the same pixels.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(Squircle::path(QRectF(QPointF(radius, radius), QSizeF(size)), kRadius), Qt::black);
        }
        // The blur works in device pixels: radius 18 at scale 1 gives 9, at scale 2 it gives 18.
        blurAlpha(image, int(radius * dpr / 2));
        // Colour the blurred mask.
        {
            QPainter p(&image);
            // SourceIn puts the colour in place of the black and multiplies its alpha by the
            // mask's, so a full mask ends at 0.18 when focused and 0.08 otherwise.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(QPointF(), QSizeF(image.size()) / dpr), colour);
        }
        RenderCache::insert(key, image);
        cached = QPixmap::fromImage(image);
    }
    return cached;
}

void Composer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPoint origin = m_card->mapTo(this, QPoint());
    for (int focused = 0; focused < 2; ++focused) {
        // The two shadows cross-fade: at m_focus 0.25 the resting one is drawn at 0.75 and the
        // focused one at 0.25. A weight of 0 is skipped, so the focused patch is not made until it
        // is needed.
        const qreal weight = focused ? m_focus : 1 - m_focus;
        if (weight <= 0)
            continue;
        // Must match the radii in shadow(), because the target is widened by the same margin as
        // the patch.
        const int radius = focused ? 18 : 10;
        p.setOpacity(weight);
        const QRectF target(origin + QPoint(-radius, 4 - radius), QSizeF(m_card->size() + QSize(2 * radius, 2 * radius)));
        drawStretched(p, target, shadow(focused));
    }
}
