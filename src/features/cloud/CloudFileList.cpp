/*
 * Shows paths as custom-painted rows and keeps the view's selection in step with a chosen path set
 * from outside. setPaths() rebuilds the model and setChosen() stores the choice; both end in
 * mirror(), which moves the selection with signals blocked. A current row changed by the user
 * reaches the lambda in the constructor, which emits pathChosen() but leaves m_chosen as it is.
 * The owner confirms or refuses a choice by calling setChosen().
 */
#include "features/cloud/CloudFileList.h"

#include "features/cloud/CloudFilePaths.h"
#include "shared/components/FileIcon.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

// Holds the full path for the delegate and the selection handler, apart from the item's display
// text.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kRowHeight = 28;
constexpr int kIconFrame = 14;
constexpr int kSpacing = 7;

// Paints a whole row itself: background, icon, file name, then the folder in what room is left.
class FileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        const QString path = index.data(kPathRole).toString();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(6, 1, -6, -1);
        // Selection is tested first, so a selected row under the pointer keeps its accent fill.
        if (option.state & QStyle::State_Selected) {
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            p->fillPath(shape, Theme::accent.opacity(0.18).resolve(view));
        } else if (option.state & QStyle::State_MouseOver) {
            QPainterPath shape;
            shape.addRoundedRect(row, 6, 6);
            p->fillPath(shape, Theme::raised.resolve(view));
        }
        int x = int(row.left()) + 8;
        const int centre = option.rect.center().y();
        const qreal box = Icons::boxForTextSize(11);
        // Centres the icon box in a frame of fixed width, so names start at the same x whatever
        // the box size.
        Icons::paint(p, QRectF(x + (kIconFrame - box) / 2, centre - box / 2 + 0.5, box, box),
                     FileIcon::symbol(path), Theme::accent.resolve(view));
        x += kIconFrame + kSpacing;
        const int right = int(row.right()) - 8;

        const QFont nameFont = Fonts::ui(12.5);
        const QFont folderFont = Fonts::ui(10.5);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics folderMetrics(folderFont);
        const QString name = CloudFilePaths::fileName(path);
        const QString folder = CloudFilePaths::folder(path);
        // The name may take two thirds of the room if there is a folder, else all of it. With 150
        // pixels and a folder, a name 60 wide gets 61 and leaves 150 - 61 - 7 = 82 for the folder;
        // a very long name is cut at 100 and leaves 43.
        const int room = right - x;
        // A pixel of slack: elidedText() cuts a text given exactly its own advance.
        const int nameWidth = qMin(nameMetrics.horizontalAdvance(name) + 1, folder.isEmpty() ? room : room * 2 / 3);
        p->setFont(nameFont);
        p->setPen(Theme::text.resolve(view));
        p->drawText(QRect(x, option.rect.top(), nameWidth, option.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(name, Qt::ElideRight, nameWidth));
        x += nameWidth + kSpacing;
        // In a very narrow row nothing may be left after the name, and the folder is then dropped.
        if (!folder.isEmpty() && x < right) {
            p->setFont(folderFont);
            p->setPen(Theme::subtle.resolve(view));
            p->drawText(QRect(x, option.rect.top(), right - x, option.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        folderMetrics.elidedText(folder, Qt::ElideLeft, right - x));
        }
        p->restore();
    }
};

} // namespace

CloudFileList::CloudFileList(QWidget* parent) : QListView(parent)
{
    setObjectName(u"cloudFiles"_s);
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    setItemDelegate(new FileDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);

    // Connected after setModel(), which gives the view a new selection model. A current row equal
    // to m_chosen is not reported, since it is no new choice.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!current.isValid())
            return;
        const QString path = current.data(kPathRole).toString();
        if (path != m_chosen)
            emit pathChosen(path);
    });
}

void CloudFileList::setPaths(const QStringList& paths)
{
    if (paths == m_paths)
        return;
    m_paths = paths;
    // Emptying and refilling the model disturbs the current row, which must not be taken for a
    // choice by the user.
    const QSignalBlocker block(selectionModel());
    m_model->clear();
    for (const QString& path : paths) {
        auto* item = new QStandardItem(path);
        item->setData(path, kPathRole);
        item->setToolTip(QString());
        m_model->appendRow(item);
    }
    // The rebuilt rows carry no selection, so the chosen path is looked up again; if the new list
    // lacks it, nothing is selected but m_chosen stays.
    mirror();
}

void CloudFileList::setChosen(const std::optional<QString>& path)
{
    m_chosen = path;
    mirror();
}

// Rows are appended in the order of m_paths, so a position there is also the model row. A path
// listed twice gives its first row, an unlisted one an invalid index.
QModelIndex CloudFileList::indexOf(const QString& path) const
{
    const qsizetype row = m_paths.indexOf(path);
    return row < 0 ? QModelIndex() : m_model->index(int(row), 0);
}

void CloudFileList::mirror()
{
    const QSignalBlocker block(selectionModel());
    const QModelIndex index = m_chosen ? indexOf(*m_chosen) : QModelIndex();
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
        // The current row is cleared along with the selection. If it stayed on a row the owner
        // refused, clicking that row again would change nothing and report nothing.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    // The view learns of selection changes through the signals blocked above, so it has to be told
    // to repaint.
    viewport()->update();
}
