/*
 * Shows the cloud projects in the sidebar: a header that folds the section, a menu, a sign-in
 * button, a row for errors and notices, and the list. The two stores own the state. Their signals
 * run updateRows(), updateContent(), updateError() or markSelection(), which read the stores
 * afresh, while clicks call into the stores and let the signals bring the result back.
 * updateRows() copies the projects into an item model, and a delegate paints them from there. The
 * projects are loaded when the section appears signed in without any, after a later sign-in, or on
 * Refresh.
 */
#include "features/cloud/CloudSidebarSection.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/cloud/sheets/NewCloudProjectSheet.h"
#include "platform/Launcher.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudStore.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/Spinner.h"
#include "shared/components/UiLog.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The keys under which updateRows() and markSelection() store a row's values for the delegate.
// They start above Qt::UserRole to keep clear of Qt's own roles, such as DisplayRole, which holds
// the name.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kSubtitleRole = Qt::UserRole + 2;
constexpr int kOpacityRole = Qt::UserRole + 3;
constexpr int kSelectedRole = Qt::UserRole + 4;

constexpr int kPadH = 4;
constexpr int kPadV = 3;
constexpr int kTextSpacing = 2;

QFont nameFont() { return Fonts::ui(13, QFont::Medium); }
QFont subtitleFont() { return Fonts::ui(11); }

// The taller of the tile and the two lines of text, plus the padding above and below. With fonts
// 16 and 12 high the text takes 16 + 2 + 12 = 30, and beside a tile no taller than that the row is
// 36. Both sizeHint() and updateRows() use this, so the list's fixed height fits its rows.
int rowHeight()
{
    const int text = QFontMetrics(nameFont()).height() + kTextSpacing + QFontMetrics(subtitleFont()).height();
    return qMax(CloudSidebarSection::kTileSide, text) + 2 * kPadV;
}

// Tile, name and subtitle, on the accent wash when the row is the chosen project.
class ProjectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same height for every row, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), rowHeight());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        // Half a pixel off the top and the bottom leaves a gap of one pixel between neighbouring
        // rows.
        const QRectF row = QRectF(option.rect).adjusted(0, 0.5, 0, -0.5);
        // Opacity, pen, font and render hint are changed below; restore() undoes them so that they
        // do not leak into the next row drawn with this painter.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The mark comes from the model, since the list has no selection of its own and
        // State_Selected would not tell. It also takes precedence over the focus ring.
        if (index.data(kSelectedRole).toBool()) {
            QPainterPath path;
            path.addRoundedRect(row, CloudSidebarSection::kTileRadius, CloudSidebarSection::kTileRadius);
            p->fillPath(path, Theme::accent.opacity(0.16).resolve(view));
        } else if (option.state & QStyle::State_HasFocus) {
            // Keyboard users see where Return would go.
            p->setPen(QPen(Theme::accent.opacity(0.5).resolve(view), 1));
            // The pen is one pixel wide and straddles the path, so half a pixel of inset keeps the
            // ring within the row.
            p->drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), CloudSidebarSection::kTileRadius,
                               CloudSidebarSection::kTileRadius);
        }

        const int side = CloudSidebarSection::kTileSide;
        // QRect::center() gives the middle pixel's index, and 0.5 moves on to that pixel's own
        // centre. For a row from 0 with a height of 37 it gives 18, and 18.5 is the exact middle.
        const QRectF tile(option.rect.left() + SidebarGrid::kTileLeft, option.rect.center().y() - side / 2.0 + 0.5, side,
                          side);
        QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
        gradient.setColorAt(0, Theme::accentAlt.resolve(view));
        gradient.setColorAt(1, Theme::accent.resolve(view));
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, CloudSidebarSection::kTileRadius, CloudSidebarSection::kTileRadius);
        // Fades the gradient alone; opacity returns to 1 before the icon and the text are drawn,
        // so they stay fully legible.
        p->setOpacity(index.data(kOpacityRole).toReal());
        p->fillPath(tilePath, gradient);
        p->setOpacity(1);
        const qreal box = Icons::boxForTextSize(11);
        Icons::paint(p, QRectF(tile.center().x() - box / 2, tile.center().y() - box / 2, box, box), "cloud.fill"_sf,
                     Qt::white);

        const QFont name = nameFont();
        const QFont subtitle = subtitleFont();
        const QFontMetrics nameMetrics(name);
        const QFontMetrics subtitleMetrics(subtitle);
        const int left = option.rect.left() + SidebarGrid::kTitleLeft;
        // From the title's left edge to kPadH before the row's right edge; name and subtitle are
        // both shortened with an ellipsis to fit.
        const int width = option.rect.right() - kPadH - left;
        const int textHeight = nameMetrics.height() + kTextSpacing + subtitleMetrics.height();
        // Centres the two lines as one block. A row from 0 with a height of 36 and a block of 30
        // gives 17 - 15 + 1 = 3, which leaves 3 above and 3 below.
        int y = option.rect.center().y() - textHeight / 2 + 1;
        p->setFont(name);
        p->setPen(Theme::text.resolve(view));
        p->drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        y += nameMetrics.height() + kTextSpacing;
        p->setFont(subtitle);
        p->setPen(Theme::subtle.resolve(view));
        p->drawText(QRect(left, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    subtitleMetrics.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight, width));
        p->restore();
    }
};

} // namespace

CloudSidebarSection::CloudSidebarSection(AppStore& store, CloudStore& cloud, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_cloud(cloud)
{
    setObjectName(u"cloudSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(buildHeaderRow());
    layout->addWidget(buildErrorRow());
    layout->addWidget(buildBody());
    connectControls();
    connectStores();
    AppearanceFollower::follow(this, [this] { restyle(); });

    // Signals tell of changes only, and the stores may already be signed in and hold projects, so
    // the first state is read here, after the widgets exist.
    restyle();
    updateRows();
    updateError();
    updateContent();
}

QWidget* CloudSidebarSection::buildHeaderRow()
{
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(2, 2, 0, 4);
    rowLayout->setSpacing(6);
    m_header = new QToolButton(row);
    m_header->setObjectName(u"cloudHeader"_s);
    m_header->setText(u"Quillmere Projects"_s.toUpper());
    m_header->setCheckable(true);
    // Checked before connectControls() ties the toggle to updateContent(), which would otherwise
    // run on widgets that are not built yet.
    m_header->setChecked(true);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont headerFont = Fonts::ui(11, QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_header->setFont(headerFont);
    m_header->setIconSize(QSize(12, 12));
    m_header->setStyleSheet(u"QToolButton { border: none; background: transparent; padding: 0 2px; }"_s);
    m_header->setToolTip(u"Show or hide the cloud projects"_s);
    rowLayout->addWidget(m_header);
    rowLayout->addStretch(1);
    rowLayout->addWidget(buildMenuButton(row));
    return row;
}

QToolButton* CloudSidebarSection::buildMenuButton(QWidget* row)
{
    m_menuButton = new QToolButton(row);
    m_menuButton->setObjectName(u"cloudMenu"_s);
    m_menuButton->setAutoRaise(true);
    // The button has no action of its own, so a press opens the menu at once.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setIconSize(QSize(14, 14));
    m_menuButton->setToolTip(u"Quillmere Projects"_s);
    m_menu = new QMenu(m_menuButton);
    m_menu->addAction(u"New Project…"_s, this, &CloudSidebarSection::showNewProjectSheet);
    m_menu->addAction(u"Refresh"_s, this, &CloudSidebarSection::refresh);
    m_menu->addAction(u"Open Quillmere on the Web"_s, this, &CloudSidebarSection::openOnTheWeb);
    m_menu->addSeparator();
    m_menu->addAction(u"Sign Out"_s, this, &CloudSidebarSection::signOut);
    m_menuButton->setMenu(m_menu);
    return m_menuButton;
}

// The card for errors and the label for notices share one column and one close button.
// updateError() fills at most one of them at a time.
QWidget* CloudSidebarSection::buildErrorRow()
{
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(u"cloudError"_s);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(2, 0, 0, 4);
    errorLayout->setSpacing(4);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_errorCard = new ErrorCard(m_errorRow);
    column->addWidget(m_errorCard);
    m_notice = new QLabel(m_errorRow);
    m_notice->setObjectName(u"cloudNotice"_s);
    // The notice is shown as written, so markup in it is not interpreted.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setFont(Fonts::ui(11));
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setContentsMargins(4, 0, 0, 0);
    column->addWidget(m_notice);
    errorLayout->addLayout(column, 1);
    m_errorClose = new QToolButton(m_errorRow);
    m_errorClose->setObjectName(u"closeError"_s);
    m_errorClose->setAutoRaise(true);
    m_errorClose->setIconSize(QSize(11, 11));
    m_errorClose->setToolTip(u"Dismiss"_s);
    errorLayout->addWidget(m_errorClose, 0, Qt::AlignTop);
    return m_errorRow;
}

// Stacks the sign-in button, the spinner and the list. updateContent() shows at most one of them;
// signed in, with no projects and no load running, it shows none.
QWidget* CloudSidebarSection::buildBody()
{
    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_signIn = new QPushButton(u"Sign in to see your projects"_s, m_body);
    m_signIn->setObjectName(u"cloudSignIn"_s);
    m_signIn->setFlat(true);
    m_signIn->setCursor(Qt::PointingHandCursor);
    m_signIn->setFont(Fonts::ui(12.5));
    m_signIn->setIconSize(QSize(15, 15));
    m_signIn->setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 3px 4px; text-align: left; }"_s);
    bodyLayout->addWidget(m_signIn, 0, Qt::AlignLeft);
    m_spinner = new Spinner(Spinner::Size::small, m_body);
    bodyLayout->addWidget(m_spinner, 0, Qt::AlignLeft);
    bodyLayout->setAlignment(m_spinner, Qt::AlignLeft | Qt::AlignVCenter);
    bodyLayout->addWidget(buildProjectList());
    return m_body;
}

QListView* CloudSidebarSection::buildProjectList()
{
    m_model = new QStandardItemModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(u"cloudProjects"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ProjectDelegate(m_list));
    // The chosen project is the store's, drawn by the delegate; the view's own selection
    // would only disagree with it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars are needed, because updateRows() makes the list as tall as all its rows
    // together.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // View, viewport and style sheet each leave the background out, so the sidebar's own shows
    // through.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_list->setCursor(Qt::PointingHandCursor);
    return m_list;
}

void CloudSidebarSection::connectControls()
{
    connect(m_header, &QToolButton::toggled, this, [this](bool) { updateContent(); });
    // The click does not wait for the sign-in. Its outcome arrives through the store's signals,
    // which connectStores() ties to the updates.
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        Failure::detach(m_cloud.signIn(), lcUi(), u"signing in from the sidebar failed"_s);
    });
    // Clears both, since the button serves both. With the error alone cleared, a notice held back
    // behind it would appear at once.
    connect(m_errorClose, &QToolButton::clicked, this, [this] {
        m_cloud.clearError();
        m_cloud.setNotice(std::nullopt);
    });
    // A click and Return (activated) both choose; a click must not wait for a double click.
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { choose(index.data(kIdRole).toString()); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex& index) { choose(index.data(kIdRole).toString()); });
}

void CloudSidebarSection::connectStores()
{
    connect(&m_cloud, &CloudStore::signedInChanged, this, &CloudSidebarSection::updateContent);
    // Signed out by the service: the project shown goes at once, as after "Sign Out" (the
    // window asks first when it holds unsaved edits).
    connect(&m_cloud, &CloudStore::signedInChanged, this, [this] {
        if (!m_cloud.signedIn())
            m_store.setCloudSelection(std::nullopt);
    });
    connect(&m_cloud, &CloudStore::loadingChanged, this, &CloudSidebarSection::updateContent);
    // updateRows() goes on to markSelection() and updateContent() by itself, so one connection
    // covers a changed list.
    connect(&m_cloud, &CloudStore::projectsChanged, this, &CloudSidebarSection::updateRows);
    connect(&m_cloud, &CloudStore::errorChanged, this, &CloudSidebarSection::updateError);
    connect(&m_cloud, &CloudStore::noticeChanged, this, &CloudSidebarSection::updateError);
    connect(&m_store, &AppStore::cloudSelectionChanged, this, &CloudSidebarSection::markSelection);
    // A store signed in by its own later look at the keyring has no list yet. A sign-in from
    // here loads by itself: its load has started by the time this runs.
    connect(
        &m_cloud, &CloudStore::signedInChanged, this,
        [this] {
            // A hidden section leaves the load to showEvent(). This runs from the event loop,
            // after the code that emitted the signal has returned, so a load begun there is
            // already seen by loading().
            if (isVisible() && !m_cloud.loading())
                loadIfEmpty();
        },
        Qt::QueuedConnection);
}

// Sharing is tested before the status: an archived project shared with the user reads "Shared with
// you", while tileOpacity(), which looks at the status alone, still fades its tile to 0.4.
QString CloudSidebarSection::subtitle(const CloudProject& project)
{
    if (project.shared)
        return u"Shared with you"_s;
    if (project.status == u"archived"_s)
        return u"Archived"_s;
    return u"Quillmere project"_s;
}

qreal CloudSidebarSection::tileOpacity(const CloudProject& project)
{
    return project.status == u"archived"_s ? 0.4 : 1.0;
}

NewCloudProjectSheet* CloudSidebarSection::newProjectSheet() const { return m_sheet; }

bool CloudSidebarSection::isExpanded() const { return m_header->isChecked(); }

// Goes through the header's checked state, whose toggled signal runs updateContent(). Setting the
// state it already has emits nothing.
void CloudSidebarSection::setExpanded(bool expanded) { m_header->setChecked(expanded); }

void CloudSidebarSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadIfEmpty();
}

// Projects already held are not fetched again when the section is shown. For an account without
// projects the list stays empty, so each showing asks once more.
void CloudSidebarSection::loadIfEmpty()
{
    if (m_cloud.signedIn() && m_cloud.projects().isEmpty())
        refresh();
}

void CloudSidebarSection::showNewProjectSheet()
{
    // An open sheet is closed before another is made, so choosing New Project twice starts afresh
    // instead of stacking two.
    if (m_sheet)
        m_sheet->close();
    m_sheet = new NewCloudProjectSheet(m_store, m_cloud, window());
    m_sheet->present();
}

// Returns before the projects arrive; loadingChanged, projectsChanged and errorChanged bring the
// progress and the result.
void CloudSidebarSection::refresh()
{
    Failure::detach(m_cloud.loadProjects(), lcUi(), u"loading the cloud projects failed"_s);
}

void CloudSidebarSection::openOnTheWeb() { Launcher::shared().openUrl(CloudConfig::webRoot()); }

void CloudSidebarSection::signOut()
{
    m_cloud.signOut();
    // The signedInChanged handler clears the selection as well. Both set the same empty value, so
    // it does not matter which comes first.
    m_store.setCloudSelection(std::nullopt);
}

// The project and the app's other selection exclude each other. Setting the project first leaves
// no moment between the two calls with nothing chosen.
void CloudSidebarSection::choose(const QString& projectID)
{
    m_store.setCloudSelection(projectID);
    m_store.setSelection(std::nullopt);
}

// Derives what is visible from the sign-in, the fold, the load and the rows, so it can run after a
// change to any of them. The menu button follows the sign-in alone and stays when the section is
// folded.
void CloudSidebarSection::updateContent()
{
    const bool signedIn = m_cloud.signedIn();
    const bool expanded = isExpanded();
    m_menuButton->setVisible(signedIn);
    m_body->setVisible(expanded);
    m_signIn->setVisible(!signedIn);
    // The spinner stands in for the first load only. A refresh with projects already held leaves
    // the list in view.
    const bool waiting = signedIn && m_cloud.projects().isEmpty() && m_cloud.loading();
    m_spinner->setVisible(waiting);
    m_list->setVisible(signedIn && !waiting && m_model->rowCount() > 0);
    updateError();
}

// Rebuilds all rows from the store's list, in its order. The fixed height is the rows' sum plus 2:
// three rows of 36 make 110, and an empty list makes 2.
void CloudSidebarSection::updateRows()
{
    const QList<CloudProject>& projects = m_cloud.projects();
    m_model->clear();
    for (const CloudProject& project : projects) {
        auto* item = new QStandardItem(project.name);
        item->setData(project.id, kIdRole);
        item->setData(subtitle(project), kSubtitleRole);
        item->setData(tileOpacity(project), kOpacityRole);
        item->setToolTip(QString());
        m_model->appendRow(item);
    }
    // The sidebar scrolls as a whole; the list shows every row. Without rows none is
    // measured: that loads two fonts, which nothing draws while signed out.
    m_list->setFixedHeight(projects.isEmpty() ? 2 : int(projects.size()) * rowHeight() + 2);
    // Clearing the model dropped the selection marks, so they are set again. updateContent() must
    // follow the filling, because it shows the list according to the row count.
    markSelection();
    updateContent();
}

// Marks the row whose ID the store has chosen; if the ID is not among the rows, none is marked.
// Only rows whose mark differs are written, which spares the others a change signal and a repaint.
void CloudSidebarSection::markSelection()
{
    const std::optional<QString> chosen = m_store.cloudSelection();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* item = m_model->item(row);
        const bool selected = chosen && item->data(kIdRole).toString() == *chosen;
        if (item->data(kSelectedRole).toBool() != selected)
            item->setData(selected, kSelectedRole);
    }
}

void CloudSidebarSection::updateError()
{
    // A failure on the error card; else a notice, in the quiet colour of a caption.
    const std::optional<QString>& error = m_cloud.error();
    if (error)
        m_errorCard->setError(m_cloud.errorHeading(), *error);
    else
        m_errorCard->clear();
    // An error holds the notice back; the notice shows once the error is cleared. The conditional
    // yields a temporary, which the const reference keeps alive to the end of the method.
    const std::optional<QString>& notice = error ? std::nullopt : m_cloud.notice();
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    TextColor::set(m_notice, Theme::subtle);
    // Folding the section hides the row too, which is why updateContent() ends by calling this
    // method.
    m_errorRow->setVisible((error || notice) && isExpanded());
}

void CloudSidebarSection::restyle()
{
    m_header->setIcon(Icons::icon("cloud.fill"_sf, Theme::accent.resolve(this)));
    TextColor::set(m_header, Theme::subtle);
    m_menuButton->setIcon(Icons::icon("ellipsis"_sf, Theme::subtle.resolve(this)));
    m_signIn->setIcon(Icons::icon("person.crop.circle.badge.plus"_sf, Theme::accent.resolve(this)));
    TextColor::set(m_signIn, Theme::accent);
    updateError();
    m_errorClose->setIcon(Icons::icon("xmark"_sf, Theme::subtle.resolve(this)));
    // The icons above were drawn in fixed colours and had to be replaced. The delegate resolves
    // its colours while painting, so a repaint is enough for the rows.
    m_list->viewport()->update();
}
