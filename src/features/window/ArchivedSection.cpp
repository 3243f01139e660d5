/*
 * A header button that folds a list of rows in and out. setRows() copies the rows into a model,
 * with id and repository name under their own roles; ArchivedDelegate draws from those, and a
 * right click sends the id back out through menuRequested. The header's checked state is the one
 * record of being expanded, and its toggled signal shows the list and turns the arrow. The list
 * does not scroll itself, so its height is fixed from the row count.
 */
#include "features/window/ArchivedSection.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowHeight = 26;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kRepoRole = Qt::UserRole + 2;

// Name in the secondary colour at the start, the repository's name smaller and fainter
// at the end; the repository gives way first.
class ArchivedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height must stay kRowHeight, because fitList() multiplies by the same constant.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        const QRect r = option.rect.adjusted(12, 0, -10, 0);
        const QString repo = index.data(kRepoRole).toString();
        const QString name = index.data(Qt::DisplayRole).toString();
        const QFont caption = Fonts::ui(11);
        const QFont nameFont = Fonts::ui(13);
        // Whole widths, rounded up: a name that just fits is not elided for a fraction.
        const int repoNeed = int(std::ceil(QFontMetricsF(caption).horizontalAdvance(repo)));
        const int nameNeed = int(std::ceil(QFontMetricsF(nameFont).horizontalAdvance(name)));
        // The 8 is the gap between the two texts. With 200 to share, room is 192 and a third is
        // 64. Name 100 and repository 60 both fit. Name 120 and repository 80 leave the repository
        // 72, elided, and the name whole. Name 150 and repository 80 would leave 42, so the
        // repository is held at 64 and the name is elided to 128. The lower bound cannot exceed
        // repoNeed, as std::clamp requires.
        const int room = r.width() - 8;
        // Both whole when they fit; else the repository gives way first, down to a third.
        const int repoWidth = std::clamp(room - nameNeed, std::min(repoNeed, room / 3), repoNeed);
        // The view uses one painter for its rows, so font and pen are put back at the end.
        p->save();
        p->setFont(caption);
        p->setPen(Theme::subtle.resolve(view));
        const QRect repoRect(r.right() - repoWidth, r.top(), repoWidth, r.height());
        p->drawText(repoRect, Qt::AlignRight | Qt::AlignVCenter,
                    repoWidth >= repoNeed ? repo : QFontMetrics(caption).elidedText(repo, Qt::ElideRight, repoWidth));
        p->setFont(nameFont);
        p->setPen(Theme::subtle.resolve(view));
        const QRect nameRect(r.left(), r.top(), r.width() - repoWidth - 8, r.height());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameRect.width()));
        p->restore();
    }
};

} // namespace

ArchivedSection::ArchivedSection(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_header = new QToolButton(this);
    m_header->setObjectName(u"archivedHeader"_s);
    m_header->setText(u"Archived"_s);
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setFont(Fonts::ui(11, QFont::DemiBold));
    m_header->setIconSize(QSize(10, 10));
    m_header->setStyleSheet(u"QToolButton { border: none; background: transparent; padding: 2px 4px; }"_s);
    layout->addWidget(m_header);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"archivedList"_s);
    m_list->setModel(m_model);
    // The view does not own its delegate; the parent given here does.
    m_list->setItemDelegate(new ArchivedDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all, which holds because the delegate gives each the same
    // height.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and list both leave their background unpainted, so whatever lies behind the section
    // shows through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Matches the header, which starts unchecked; toggled has not fired yet to set this.
    m_list->setVisible(false);
    layout->addWidget(m_list);

    // Copied into both connections below. The arrow depends on the checked state and on the
    // appearance, so either change has to make the icon again.
    auto restyle = [this] {
        m_header->setIcon(Icons::icon(m_header->isChecked() ? "chevron.down"_sf : "chevron.right"_sf,
                                      Theme::subtle.resolve(this), Icons::Weight::semibold));
        TextColor::set(m_header, Theme::subtle);
    };
    connect(m_header, &QToolButton::toggled, this, [this, restyle](bool on) {
        m_list->setVisible(on);
        restyle();
    });
    AppearanceFollower::follow(this, restyle);
    // A scroll area reports this position in viewport coordinates, so it goes to indexAt() as it
    // is and is mapped to the screen through the viewport. A click below the last row gives an
    // invalid index and no signal.
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            emit menuRequested(index.data(kIdRole).toUuid(), m_list->viewport()->mapToGlobal(at));
    });
    restyle();
}

void ArchivedSection::setRows(const QList<Row>& rows)
{
    // Equal rows leave the model alone, so a refresh without changes does not rebuild the list.
    if (rows == m_rows)
        return;
    // Stored before fitList(), which counts m_rows and not the model.
    m_rows = rows;
    m_model->clear();
    for (const Row& row : rows) {
        auto* item = new QStandardItem(row.name);
        item->setData(row.id, kIdRole);
        item->setData(row.repoName, kRepoRole);
        m_model->appendRow(item);
    }
    fitList();
}

bool ArchivedSection::isExpanded() const { return m_header->isChecked(); }

// Goes through the same toggled signal as a click; setting the present state again emits nothing.
void ArchivedSection::setExpanded(bool expanded) { m_header->setChecked(expanded); }

// Three rows give 3 * 26 + 2 = 80. Has to run after each change in the number of rows, or the last
// ones would be cut off with no scroll bar to reach them.
void ArchivedSection::fitList()
{
    // The sidebar's scroll area scrolls; the list shows every row at its full height.
    m_list->setFixedHeight(int(m_rows.size()) * kRowHeight + 2);
}
