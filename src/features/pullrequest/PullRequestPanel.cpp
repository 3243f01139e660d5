/*
 * Shows one workspace's pull request on one of three stacked pages: a spinner until the first
 * reply, the detail in a scroll area, or an empty state that can also carry a failed read's error.
 * Store signals recompute a load key, and a moved key starts a load; apply() takes the reply, sets
 * the error, picks the page and may record the address in the store. The detail is rebuilt by
 * showContent(), which wires its signals to short methods that hand the work to
 * PullRequestActions. The error and busy texts are kept in the panel, so they outlast each rebuilt
 * detail.
 */
#include "features/pullrequest/PullRequestPanel.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/github/GitHub.h"
#include "features/pullrequest/MergeMethod.h"
#include "features/pullrequest/PullRequestActions.h"
#include "features/pullrequest/PullRequestContent.h"
#include "platform/Launcher.h"
#include "platform/UserDefaults.h"
#include "shared/components/AlertBox.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/EmptyState.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/models/JsonCoding.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

// The running action's text in a capsule floating over the top edge, centred.
class PullRequestPanel::BusyLabel : public QWidget {
public:
    // Also the capsule's distance from the panel's top edge, see place().
    static constexpr qreal kPad = 6;
    static constexpr qreal kSpacing = 4;

    // Starts hidden and lets clicks through to the page it floats over; showBusy() decides when it
    // appears.
    explicit BusyLabel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"busyLabel"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        AppearanceFollower::follow(this, [this] { update(); });
        hide();
    }

    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        m_text = text;
        place();
        update();
    }

    // Rounds up so that a fraction of a pixel never elides the text: a symbol of 12 and a text of
    // 80.3 need 108.3, which gives a width of 109 and leaves 81 for the text in paintEvent().
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(TextStyles::font(TextStyle::caption));
        const qreal symbol = Icons::boxForTextSize(TextStyles::pixels(TextStyle::caption));
        return QSizeF(std::ceil(2 * kPad + symbol + kSpacing + fm.horizontalAdvance(m_text)),
                      std::ceil(2 * kPad + std::max(fm.height(), symbol)))
            .toSize();
    }

    // Keeps the capsule within the panel: at a panel width of 200 it is at most 188 wide and then
    // starts at 6. The pages are its siblings, so it has to be raised to stay above them.
    void place()
    {
        const QWidget* host = parentWidget();
        const QSize size = sizeHint().boundedTo(QSize(std::max(0, host->width() - 12), sizeHint().height()));
        setGeometry((host->width() - size.width()) / 2, int(kPad), size.width(), size.height());
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the one-pixel outline, which is drawn centred on the path,
        // inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A thin material: the surface, mostly opaque, over what lies beneath.
        p.setPen(QPen(Theme::border.resolve(this), 1));
        p.setBrush(Theme::surface.opacity(0.9).resolve(this));
        p.drawPath(Squircle::capsule(bounds));
        const QFont font = TextStyles::font(TextStyle::caption);
        const qreal symbol = Icons::boxForTextSize(TextStyles::pixels(TextStyle::caption));
        const QColor ink = Theme::text.resolve(this);
        Icons::paint(&p, QRectF(kPad, (height() - symbol) / 2, symbol, symbol), "arrow.triangle.2.circlepath"_sf, ink);
        p.setFont(font);
        p.setPen(ink);
        // Must subtract the same parts that sizeHint() adds. The text is elided only when place()
        // had to make the capsule narrower than its hint.
        const QRectF textRect(kPad + symbol + kSpacing, 0, width() - 2 * kPad - symbol - kSpacing, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, textRect.width()));
    }

private:
    QString m_text;
};

// Members are initialised in the order the header declares them, so m_empty has to stay declared
// before m_hint, which asks it for its body label.
PullRequestPanel::PullRequestPanel(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
    , m_lastKnown(store.workspace(workspaceId).value_or(Workspace{}))
    , m_confirm(&PullRequestPanel::askToMerge)
    , m_pages(new QStackedLayout(this))
    , m_spinner(new QWidget(this))
    , m_scroll(new QScrollArea(this))
    , m_empty(new EmptyState(EmptyState::Glyph{u"arrow.triangle.pull"_s}, u"No pull request yet"_s, QString(), this))
    , m_hint(m_empty->bodyLabel())
    , m_emptyErrorCard(new ErrorCard(this))
    , m_busyLabel(new BusyLabel(this))
{
    auto* spinning = new QVBoxLayout(m_spinner);
    spinning->addWidget(new Spinner(Spinner::Size::regular, m_spinner), 0, Qt::AlignCenter);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    m_empty->addBelow(m_emptyErrorCard);
    // The parent is asked for only after addBelow(): the card is built with the panel itself as
    // parent, and the panel must not be hidden here. setError() later shows and hides this same
    // widget.
    m_emptyErrorCard->parentWidget()->hide();

    m_pages->addWidget(m_spinner);
    m_pages->addWidget(m_scroll);
    m_pages->addWidget(m_empty);
    m_pages->setCurrentWidget(m_spinner);

    connect(&m_store, &AppStore::workspaceChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            keyMayHaveChanged();
    });
    // Runs whichever workspace the change concerned; the key comparison in keyMayHaveChanged()
    // keeps the unrelated ones from starting a load.
    connect(&m_store, &AppStore::workspacesChanged, this, &PullRequestPanel::keyMayHaveChanged);
    connect(&m_store, &AppStore::changesVersionChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            keyMayHaveChanged();
    });
    // Brings a method chosen elsewhere into this picker. Syncing the picker does not emit
    // mergeMethodChosen, so the setting is not written back from here.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == MergeMethod::settingKey() && m_content)
            m_content->setMergeMethod(MergeMethod::current());
    });

    // The key is taken before the first load, so a later signal that leaves it unchanged starts no
    // second one.
    m_key = loadKey();
    load();
}

PullRequestPanel::~PullRequestPanel() = default;

Workspace PullRequestPanel::workspace() const { return m_store.workspace(m_workspaceId).value_or(m_lastKnown); }

// With no recorded address and a counter of 3 the key ends in "--3". Recording an address fills
// the gap between the dashes, so the key moves even while the counter stands still.
QString PullRequestPanel::loadKey() const
{
    const Workspace w = workspace();
    return JsonCoding::uuidText(m_workspaceId) + u'-' + w.prURL.value_or(QString()) + u'-'
        + QString::number(m_store.changesVersion(m_workspaceId));
}

// The last known record is refreshed even when the key stays the same, because workspace() falls
// back on it once the store no longer has the workspace.
void PullRequestPanel::keyMayHaveChanged()
{
    if (const auto w = m_store.workspace(m_workspaceId))
        m_lastKnown = *w;
    const QString key = loadKey();
    if (key == m_key)
        return;
    // Stored before load(), so that a signal arriving during the load is compared with the new
    // key.
    m_key = key;
    load();
}

// The scroll area may still hold an old detail after the branch's pull request has gone, so the
// page on top decides, not the pointer alone.
PullRequestContent* PullRequestPanel::content() const
{
    return m_pages->currentWidget() == m_scroll ? m_content.data() : nullptr;
}

QWidget* PullRequestPanel::busyLabel() const { return m_busyLabel; }

void PullRequestPanel::setBusy(std::optional<QString> text)
{
    m_busy = std::move(text);
    showBusy();
    emit busyChanged();
}

void PullRequestPanel::showBusy()
{
    m_busyLabel->setText(m_busy.value_or(QString()));
    // Before the first reply only the spinner shows.
    m_busyLabel->setVisible(m_busy && m_loaded);
}

// Feeds both the detail and the empty state, since either may be the page shown next. Clearing the
// error also drops the heading and brings back the empty state's invitation.
void PullRequestPanel::setError(std::optional<QString> text, QString heading)
{
    m_error = std::move(text);
    m_errorHeading = m_error ? std::move(heading) : QString();
    if (m_content)
        m_content->setError(m_error, m_errorHeading);
    if (m_error)
        m_emptyErrorCard->setError(m_errorHeading, *m_error);
    else
        m_emptyErrorCard->clear();
    m_emptyErrorCard->parentWidget()->setVisible(m_error.has_value());
    showEmptyText();
    emit errorChanged();
}

QLabel* PullRequestPanel::emptyError() const { return m_emptyErrorCard->textLabel(); }
QLabel* PullRequestPanel::emptyErrorHeading() const { return m_emptyErrorCard->headingLabel(); }

QCoro::Task<PullRequestPanel::Reply> PullRequestPanel::load()
{
    return PullRequestActions::reload(this, PullRequestActions::target(workspace()));
}

// The arguments are taken by value because the coroutine still needs them after its caller has
// moved on. A reply with neither field set means that the branch has no pull request.
QCoro::Task<PullRequestPanel::Reply> PullRequestPanel::read(QString branch, QString folder)
{
    Reply reply;
    try {
        reply.pr = co_await GitHub::pullRequest(branch, folder);
    } catch (...) {
        reply.error = Failure::sentence(std::current_exception(), lcUi(), u"gh pr view failed"_s);
    }
    co_return reply;
}

void PullRequestPanel::apply(quint64 load, const Reply& reply)
{
    // If load 2 is applied first, m_loadShown is 2 and the late reply of load 1 is dropped (1 <
    // 2). The signal is still emitted, so whoever waits for that load is not left hanging.
    if (load < m_loadShown) {
        emit loadFinished();
        return;
    }
    m_loadShown = load;
    // Set before showBusy() below, which keeps the capsule hidden until this is true.
    m_loaded = true;
    // A failed read leaves m_pr alone: an earlier pull request stays on screen with the error
    // added to it.
    if (reply.error) {
        setError(reply.error, u"Couldn't read the pull request."_s);
    } else {
        m_pr = reply.pr;
        setError(std::nullopt);
    }
    showState();
    showBusy();
    // Last: recording the address moves the load key, which starts the next load at once.
    if (!reply.error && m_pr) {
        const Workspace w = workspace();
        // The comparison ends the chain: the load that setPR() sets off finds the same address
        // recorded and writes nothing.
        if (w.prURL != m_pr->url)
            m_store.setPR(m_workspaceId, m_pr->url);
    }
    emit loadFinished();
}

// No pull request covers both a branch without one and a read that failed before any succeeded;
// showEmptyText() tells the two apart by m_error.
void PullRequestPanel::showState()
{
    if (!m_pr) {
        showEmptyText();
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    showContent();
    m_pages->setCurrentWidget(m_scroll);
}

void PullRequestPanel::showEmptyText()
{
    // Unread, the pull request may well exist: the invitation to create one would contradict
    // the failure under it.
    m_empty->titleLabel()->parentWidget()->setVisible(!m_error);
    if (m_error) {
        m_empty->setBody(QString());
        return;
    }
    const Workspace w = workspace();
    m_empty->setBody(u"Use Create PR in the toolbar to push "_s + w.branch + u" and open one into "_s + w.baseBranch
                    + u". Checks, reviews and merging then show up here."_s);
}

// Needs m_pr to be set. Builds a new detail instead of updating the old one, so the error, the
// connections and the scroll position have to be carried over each time.
void PullRequestPanel::showContent()
{
    const Workspace w = workspace();
    // The scroll position survives a reload of the same pull request.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* content = new PullRequestContent(*m_pr, w.baseBranch);
    content->setError(m_error, m_errorHeading);
    // Copied into the handlers below, so a click acts on the pull request this detail shows even
    // if m_pr has been replaced since.
    const GitHub::PullRequest pr = *m_pr;
    connect(content, &PullRequestContent::refreshRequested, this, [this] { load(); });
    connect(content, &PullRequestContent::openRequested, this, [](const QUrl& url) {
        Launcher::shared().openUrl(url);
    });
    connect(content, &PullRequestContent::fixRequested, this,
            [this](const QList<GitHub::Check>& failed) { fixChecks(failed); });
    connect(content, &PullRequestContent::rerunRequested, this, [this](const QString& id) { rerun(id); });
    connect(content, &PullRequestContent::aiReviewRequested, this, &PullRequestPanel::aiReview);
    connect(content, &PullRequestContent::addressRequested, this, [this, pr] { addressComments(pr); });
    connect(content, &PullRequestContent::updateRequested, this, [this] { pullBase(); });
    connect(content, &PullRequestContent::readyRequested, this, [this, pr] { markReady(pr); });
    connect(content, &PullRequestContent::mergeRequested, this, [this, pr] { merge(pr); });
    connect(content, &PullRequestContent::mergeMethodChosen, this, [](const QString& method) {
        UserDefaults::standard().setValue(MergeMethod::settingKey(), method);
    });
    // Later, not now: the old content may be the sender of the click that led here.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // The scroll area takes ownership here; the detail was made without a parent.
    m_scroll->setWidget(content);
    m_content = content;
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QCoro::Task<> PullRequestPanel::fixChecks(QList<GitHub::Check> failed)
{
    return PullRequestActions::fixChecks(this, &m_store, PullRequestActions::target(workspace()), std::move(failed));
}

QCoro::Task<> PullRequestPanel::rerun(QString runID)
{
    return PullRequestActions::rerun(this, PullRequestActions::target(workspace()), std::move(runID));
}

void PullRequestPanel::aiReview() { PullRequestActions::aiReview(m_store, PullRequestActions::target(workspace())); }

QCoro::Task<> PullRequestPanel::addressComments(GitHub::PullRequest pr)
{
    return PullRequestActions::addressComments(this, &m_store, PullRequestActions::target(workspace()), pr.number);
}

QCoro::Task<> PullRequestPanel::pullBase()
{
    return PullRequestActions::pullBase(this, &m_store, PullRequestActions::target(workspace()));
}

QCoro::Task<> PullRequestPanel::markReady(GitHub::PullRequest pr)
{
    return PullRequestActions::markReady(this, PullRequestActions::target(workspace()), pr.number);
}

// Like the other actions, takes its target from the workspace at the moment of the call, while the
// number comes from the detail that was clicked.
QCoro::Task<> PullRequestPanel::merge(GitHub::PullRequest pr)
{
    return PullRequestActions::merge(this, &m_store, PullRequestActions::target(workspace()), pr.number);
}

bool PullRequestPanel::askToMerge(QWidget* parent, const QString& question, const QString& detail)
{
    QPointer<AlertBox> box = new AlertBox(parent, question, detail, {u"Merge"_s, u"Cancel"_s});
    box->setObjectName(u"mergeBox"_s);
    box->setWindowTitle(u"Merge"_s);
    QPushButton* mergeButton = box->buttonAt(0);
    mergeButton->setObjectName(u"merge"_s);
    box->buttonAt(1)->setObjectName(u"cancel"_s);
    // Runs a nested event loop, in which the parent and the box with it can be destroyed; the
    // QPointer then turns null.
    box->exec();
    // Closing the window that holds the box takes the box with it: that is no answer.
    if (!box)
        return false;
    // Only the Merge button counts as consent; any other way out of the box gives false. The
    // answer has to be read before the box is deleted.
    const bool merge = box->clickedButton() == mergeButton;
    delete box;
    return merge;
}

// The busy label is in no layout, so it has to be placed again by hand at each new size.
void PullRequestPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_busyLabel->place();
}
