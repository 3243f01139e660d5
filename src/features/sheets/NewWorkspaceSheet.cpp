/*
 * Collects what a new workspace needs, from a branch or from an open pull request or issue, and
 * hands it to the store. The constructor builds the controls and starts loading branches;
 * setSource() switches between the branch form and the list and starts a list load. Loads and the
 * creation run in coroutines that hold a guarded pointer to the sheet; the loads report back
 * through setBranches() and finishItemsLoad(). updateAction() must run after each change to the
 * source, the pick or m_creating.
 */
#include "features/sheets/NewWorkspaceSheet.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "core/github/GitHub.h"
#include "features/commands/NewWorkspaceTarget.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/SegmentedControl.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr int kNumberRole = Qt::UserRole + 1;
constexpr int kTitleRole = Qt::UserRole + 2;
constexpr int kDetailRole = Qt::UserRole + 3;
constexpr int kListHeight = 240;

// The values index m_pages, so buildItemsArea() has to append the pages in this order.
enum Page { loadingPage, errorPage, listPage, emptyPage };

// "#12 Title" over the detail line (head branch and author, or labels) when there is one.
class ItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont titleFont() { return Fonts::ui(13, QFont::Medium); }
    static QFont detailFont() { return TextStyles::font(TextStyle::caption); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Must agree with paint(): 10 is its inset of 5 above and below, and 2 the gap between the
        // lines. With font heights of 16 and 13, a row is 26 high without a detail and 41 with
        // one.
        int height = QFontMetrics(titleFont()).height() + 10;
        if (!index.data(kDetailRole).toString().isEmpty())
            height += 2 + QFontMetrics(detailFont()).height();
        return QSize(option.rect.width(), height);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The chosen row is tinted as the sidebar's is, inset and rounded, its text unchanged.
        const bool selected = option.state & QStyle::State_Selected;
        const bool hover = option.state & QStyle::State_MouseOver;
        if (selected || hover) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(option.rect).adjusted(3, 1, -3, -1), 6, 6);
            p->fillPath(path, selected ? Theme::accent.opacity(0.18).resolve(option.widget)
                                       : Theme::text.opacity(0.05).resolve(option.widget));
            p->restore();
        }
        const QRect r = option.rect.adjusted(8, 5, -8, -5);
        const QString title = u'#' + QString::number(index.data(kNumberRole).toInt()) + u' ' +
                              index.data(kTitleRole).toString();
        const QString detail = index.data(kDetailRole).toString();
        p->save();
        p->setFont(titleFont());
        p->setPen(Theme::text.resolve(option.widget));
        const QFontMetrics tm(titleFont());
        p->drawText(QRect(r.left(), r.top(), r.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(title, Qt::ElideRight, r.width()));
        if (!detail.isEmpty()) {
            p->setFont(detailFont());
            p->setPen(Theme::subtle.resolve(option.widget));
            const QFontMetrics dm(detailFont());
            p->drawText(QRect(r.left(), r.top() + tm.height() + 2, r.width(), dm.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, dm.elidedText(detail, Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The base class is initialized first, so repo.name is read before repo is moved into m_repo; the
// body has to use m_repo.
NewWorkspaceSheet::NewWorkspaceSheet(AppStore& store, Repo repo, QWidget* parent)
    : SheetDialog(parent, kWidth, u"New workspace in "_s + repo.name, u"Create"_s)
    , m_store(store)
    , m_repo(std::move(repo))
    , m_agent(NewWorkspaceTarget::defaultAgent())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"newWorkspaceSheet"_s);
    buildSourcePicker();

    auto* agentRow = new QFormLayout;
    // buildBranchForm() aligns its labels with this form's, so the agent row must be complete
    // before that call.
    m_agentForm = agentRow;
    agentRow->setContentsMargins(0, 0, 0, 0);
    m_agentPicker = new QComboBox(this);
    m_agentPicker->setObjectName(u"agent"_s);
    for (AgentKind agent : allCases<AgentKind>())
        m_agentPicker->addItem(agentDisplayName(agent), rawValue(agent));
    // Codex is taken as row 1 and any other agent as row 0, here and in setAgent(), so the order
    // of allCases must match. The handler is connected afterwards, as m_agent already holds this
    // value.
    m_agentPicker->setCurrentIndex(m_agent == AgentKind::codex ? 1 : 0);
    connect(m_agentPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_agent = fromRawValue<AgentKind>(m_agentPicker->itemData(index).toString()).value_or(AgentKind::claude);
    });
    agentRow->addRow(u"Agent"_s, m_agentPicker);
    body()->addLayout(agentRow);

    buildBranchForm();
    buildItemsArea();
    m_itemsArea->hide();

    connect(this, &SheetDialog::actionRequested, this, &NewWorkspaceSheet::create);
    updateAction();
    // Started once the controls exist, because setBranches() fills m_basePicker. Until that has
    // run, m_base is empty and create() passes no base.
    loadBranches(this, m_repo.path);
    // The sheet opens ready for the name, the field most people fill.
    m_name->setFocus(Qt::OtherFocusReason);
}

void NewWorkspaceSheet::buildSourcePicker()
{
    m_segments = new SegmentedControl(this);
    m_segments->setObjectName(u"source"_s);
    m_segments->setExpanding(true);
    // Segment ids are taken to count from 0 in the order of allCases: the handler turns an id into
    // a source by index, and setCurrent() gets the source's number. The two must stay in step.
    for (Source source : allCases<Source>())
        m_segments->addSegment(rawValue(source))->setObjectName(u"segment "_s + rawValue(source));
    m_segments->setCurrent(int(m_source));
    connect(m_segments, &SegmentedControl::chosen, this, [this](int id) { setSource(allCases<Source>()[size_t(id)]); });
    body()->addWidget(m_segments);
}

void NewWorkspaceSheet::buildBranchForm()
{
    m_branchForm = new QWidget(this);
    auto* form = new QFormLayout(m_branchForm);
    form->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(m_branchForm);
    m_name->setObjectName(u"name"_s);
    m_name->setPlaceholderText(u"Leave empty for a generated name"_s);
    m_basePicker = new QComboBox(m_branchForm);
    m_basePicker->setObjectName(u"base"_s);
    // A combo without a current row reports an empty text, which must not erase the base.
    connect(m_basePicker, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            m_base = text;
    });
    form->addRow(u"Name"_s, m_name);
    form->addRow(u"Branch from"_s, m_basePicker);
    body()->addWidget(m_branchForm);

    // The agent's form and this one line their fields up: both label columns are as wide
    // as the widest label of either, at the same gap (a nested form would take the body's).
    QList<QWidget*> labels;
    for (QFormLayout* f : {form, m_agentForm}) {
        f->setHorizontalSpacing(12);
        // The agent's row and these are one column of fields, so they keep the body's gap.
        f->setVerticalSpacing(body()->spacing());
        for (int row = 0; row < f->rowCount(); ++row) {
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labels.append(item->widget());
        }
    }
    // If the labels want 40 and 75 pixels, each gets a minimum of 75, and the fields of both forms
    // start at the same x.
    int widest = 0;
    for (QWidget* label : std::as_const(labels))
        widest = std::max(widest, label->sizeHint().width());
    for (QWidget* label : std::as_const(labels))
        label->setMinimumWidth(widest);
}

void NewWorkspaceSheet::buildItemsArea()
{
    // One page shows at a time; hidden pages take no room, so the sheet is only as tall
    // as the page shown (at least 60).
    m_itemsArea = new QWidget(this);
    m_itemsArea->setMinimumHeight(60);
    auto* pages = new QVBoxLayout(m_itemsArea);
    pages->setContentsMargins(0, 0, 0, 0);

    auto* loading = new QWidget(m_itemsArea);
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(new Spinner(Spinner::Size::small, loading));
    m_loadingText = plainLabel(u"Loading from GitHub…"_s, loading);
    loadingRow->addWidget(m_loadingText);
    loadingRow->addStretch(1);
    pages->addWidget(loading);
    m_pages.append(loading);

    m_errorCard = new ErrorCard(m_itemsArea);
    m_errorCard->setObjectName(u"itemsError"_s);
    pages->addWidget(m_errorCard);
    m_pages.append(m_errorCard);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(m_itemsArea);
    m_list->setObjectName(u"items"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ItemDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFixedHeight(kListHeight);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    // Mouse, keyboard and pick() all arrive here through the current index; an invalid index
    // clears the pick.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        m_picked = index.isValid() ? std::optional(index.data(kNumberRole).toInt()) : std::nullopt;
        updateAction();
    });
    pages->addWidget(m_list);
    m_pages.append(m_list);

    m_emptyText = plainLabel(QString(), m_itemsArea);
    m_emptyText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pages->addWidget(m_emptyText);
    m_pages.append(m_emptyText);
    pages->addStretch(1);
    showPage(emptyPage);

    TextColor::set(m_loadingText, Theme::subtle);
    TextColor::set(m_emptyText, Theme::subtle);
    body()->addWidget(m_itemsArea);
}

QString NewWorkspaceSheet::name() const { return m_name->text(); }
void NewWorkspaceSheet::setName(const QString& name) { m_name->setText(name); }

void NewWorkspaceSheet::setAgent(AgentKind agent)
{
    // The combo's change handler sets m_agent; if the row is already current, no signal comes and
    // m_agent is right as it is.
    m_agentPicker->setCurrentIndex(agent == AgentKind::codex ? 1 : 0);
}

void NewWorkspaceSheet::setSource(Source source)
{
    if (source == m_source)
        return;
    m_source = source;
    m_segments->setCurrent(int(source));
    const bool branch = source == Source::branch;
    m_branchForm->setVisible(branch);
    m_itemsArea->setVisible(!branch);
    if (!branch)
        startItemsLoad(source);
    updateAction();
}

// An empty list, as after a failed load, still yields the default branch. With main as the
// default, dev and fix become main, dev, fix with row 0 chosen, while dev, main stays as it is
// with row 1 chosen. A base chosen earlier is replaced by the default.
void NewWorkspaceSheet::setBranches(QStringList branches)
{
    // The default branch is offered (and chosen) even where it has no local branch.
    if (!branches.contains(m_repo.defaultBranch))
        branches.prepend(m_repo.defaultBranch);
    m_branches = branches;
    m_branchesLoaded = true;
    // clear() and addItems() change the current text along the way, and the handler would take
    // those passing values for a choice. As it stays silent for setCurrentIndex() too, m_base is
    // assigned directly.
    QSignalBlocker blocker(m_basePicker);
    m_basePicker->clear();
    m_basePicker->addItems(branches);
    m_base = m_repo.defaultBranch;
    m_basePicker->setCurrentIndex(int(branches.indexOf(m_base)));
    emit branchesChanged();
}

void NewWorkspaceSheet::startItemsLoad(Source source)
{
    // A new ticket makes earlier loads stale. The old items, pick and error go at once, so that
    // the loading page shows and the action is disabled until a row of the new list is picked.
    const quint64 ticket = m_itemsTicket.next();
    m_items.clear();
    m_picked.reset();
    m_itemsError.reset();
    m_loadingItems = true;
    showItems();
    loadItems(this, ticket, source, m_repo.path);
}

void NewWorkspaceSheet::finishItemsLoad(quint64 ticket, QList<GitHub::ListItem> items, std::optional<QString> error)
{
    // Answers can come out of order: if pull requests were asked for with ticket 7 and issues then
    // with 8, the late answer for 7 is dropped here and the issues stay.
    if (!m_itemsTicket.isCurrent(ticket))
        return;
    m_items = std::move(items);
    m_itemsError = std::move(error);
    m_loadingItems = false;
    showItems();
    emit itemsChanged();
}

void NewWorkspaceSheet::showItems()
{
    {
        // Rebuilding the model must not look like the user moving through the list, so the pick
        // handler is silent until the end of this block. startItemsLoad() has already cleared the
        // pick.
        QSignalBlocker blocker(m_list->selectionModel());
        m_model->clear();
        for (const GitHub::ListItem& item : std::as_const(m_items)) {
            auto* row = new QStandardItem;
            row->setData(item.number, kNumberRole);
            row->setData(item.title, kTitleRole);
            row->setData(item.detail, kDetailRole);
            row->setData(u'#' + QString::number(item.number) + u' ' + item.title, Qt::AccessibleTextRole);
            m_model->appendRow(row);
        }
    }
    // The order matters: a running or failed load has no items either, and would be reported as an
    // empty list if that were asked first.
    if (m_loadingItems) {
        showPage(loadingPage);
    } else if (m_itemsError) {
        m_errorCard->setError(m_source == Source::issue ? u"Couldn't list the open issues."_s
                                                        : u"Couldn't list the open pull requests."_s,
                              *m_itemsError);
        showPage(errorPage);
    } else if (!m_items.isEmpty()) {
        showPage(listPage);
    } else {
        m_emptyText->setText(m_source == Source::issue ? u"No open issues."_s : u"No open pull requests."_s);
        showPage(emptyPage);
    }
    updateAction();
}

// m_page is kept because itemsMessage() and itemsErrorHeading() go by it, so they answer even
// while the items area is hidden.
void NewWorkspaceSheet::showPage(int page)
{
    m_page = page;
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == page);
}

QString NewWorkspaceSheet::itemsMessage() const
{
    switch (m_page) {
    case loadingPage: return m_loadingText->text();
    case errorPage: return m_errorCard->text();
    case emptyPage: return m_emptyText->text();
    default: return {};
    }
}

QString NewWorkspaceSheet::itemsErrorHeading() const { return m_page == errorPage ? m_errorCard->heading() : QString(); }

// Finds only items already loaded; an unknown number leaves the current pick alone.
void NewWorkspaceSheet::pick(int number)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(kNumberRole).toInt() == number) {
            m_list->setCurrentIndex(index);
            return;
        }
    }
}

void NewWorkspaceSheet::updateAction()
{
    // A branch needs no further choice, as name and base may be empty; the other sources need a
    // pick. Once creation has begun the action stays off.
    setActionEnabled(!m_creating && (m_source == Source::branch || m_picked.has_value()));
}

void NewWorkspaceSheet::create()
{
    if (m_creating || (m_source != Source::branch && !m_picked))
        return;
    m_creating = true;
    updateAction();

    // The coroutine gets a copy of the picked item, since m_items goes with the sheet.
    std::optional<GitHub::ListItem> item;
    if (m_source != Source::branch) {
        for (const GitHub::ListItem& candidate : std::as_const(m_items)) {
            if (candidate.number == *m_picked) {
                item = candidate;
                break;
            }
        }
    }
    const QString typed = m_name->text();
    std::optional<QString> base = m_base.isEmpty() ? std::nullopt : std::optional(m_base);
    std::optional<QString> name = typed.isEmpty() ? std::nullopt : std::optional(typed);
    createIn(&m_store, this, m_source, m_repo, m_agent, std::move(base), std::move(name), std::move(item));
}

// A failure is logged and leaves the list empty; setBranches() then offers the default branch
// alone. The pointer is tested after the wait, as the sheet may have closed.
QCoro::Task<> NewWorkspaceSheet::loadBranches(QPointer<NewWorkspaceSheet> sheet, QString path)
{
    QStringList branches;
    try {
        branches = co_await Git::branches(path);
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"listing branches for the new-workspace sheet failed"_s);
    }
    if (sheet)
        sheet->setBranches(std::move(branches));
}

// The ticket passes through unchanged so that finishItemsLoad() can tell whether this answer is
// still wanted.
QCoro::Task<> NewWorkspaceSheet::loadItems(QPointer<NewWorkspaceSheet> sheet, quint64 ticket, Source source,
                                           QString path)
{
    QList<GitHub::ListItem> items;
    std::optional<QString> error;
    try {
        if (source == Source::pr)
            items = co_await GitHub::openPullRequests(path);
        else
            items = co_await GitHub::openIssues(path);
    } catch (...) {
        // Unlike the other coroutines, this one turns the failure into a sentence for the sheet,
        // which stays open and shows it on the error page.
        error = Failure::sentence(std::current_exception(), lcUi(), u"The list could not be loaded."_s);
    }
    if (sheet)
        sheet->finishItemsLoad(ticket, std::move(items), std::move(error));
}

// Takes everything by value except the store, which must outlive the wait. base and name matter
// only for a branch; a pull request or an issue is passed on without them.
QCoro::Task<> NewWorkspaceSheet::createIn(AppStore* store, QPointer<NewWorkspaceSheet> sheet, Source source,
                                          Repo repo, AgentKind agent, std::optional<QString> base,
                                          std::optional<QString> name, std::optional<GitHub::ListItem> item)
{
    try {
        if (source == Source::branch)
            co_await store->newWorkspace(repo, agent, base, name);
        else if (item && source == Source::pr)
            co_await store->newWorkspaceFromPR(*item, repo, agent);
        else if (item)
            co_await store->newWorkspaceFromIssue(*item, repo, agent);
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"creating a workspace from the sheet failed"_s);
    }
    // Closes after a failure as well, so m_creating needs no reset.
    if (sheet)
        sheet->dismiss();
}
