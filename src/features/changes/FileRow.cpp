/*
 * Paints a changed file's row from both ends towards the middle. In paint, `right` moves left past
 * the eye and the line counts while `x` moves right past the icon and the name, and the folder
 * gets whatever lies between them. When space runs short, the folder therefore gives way first,
 * then the name is elided, and the counts keep their full width.
 */
#include "features/changes/FileRow.h"

#include "features/changes/FileListModel.h"
#include "shared/components/FileIcon.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal kSpacing = 8;
constexpr qreal kIconFrame = 16;
} // namespace

ThemeColor FileRow::statusColor(FileChange::Status status)
{
    switch (status) {
    case FileChange::Status::added:
    case FileChange::Status::untracked: return Theme::added;
    case FileChange::Status::modified: return Theme::warning;
    case FileChange::Status::deleted: return Theme::removed;
    case FileChange::Status::renamed: return Theme::accentAlt;
    }
    return Theme::subtle;
}

// Without a "/" lastIndexOf gives -1, so mid starts at 0 and the whole path is the name; for
// "src/a.cpp" it starts at 4.
QString FileRow::fileName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString FileRow::folder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QSize FileRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), height};
}

void FileRow::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The index must come straight from a FileListModel: one from a proxy model fails the cast and
    // nothing is painted.
    const auto* model = qobject_cast<const FileListModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const FileChange& file = model->file(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    const bool viewed = model->isViewed(index.row());
    const QWidget* w = option.widget;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The last pixel of the height stays unpainted, which keeps the selection shapes of
    // neighbouring rows apart.
    const QRectF row(option.rect.x(), option.rect.y(), option.rect.width(), height - 1);
    if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(Theme::accent.opacity(0.14).resolve(w));
        p->drawPath(Squircle::path(row, 6));
    }
    // The opacity applies to everything drawn from here on, until restore() at the end.
    if (viewed && !selected)
        p->setOpacity(0.55);

    // The content is 18 px high: the 30 px row less 6 px above and below.
    const QRectF content = row.adjusted(8, 6, -8, -6);
    qreal right = content.right();
    if (viewed) {
        const qreal side = Icons::boxForTextSize(10);
        Icons::paint(p, QRectF(right - side, content.center().y() - side / 2, side, side), "eye"_sf,
                     Theme::subtle.resolve(w));
        right -= side + kSpacing;
    }
    const QSizeF stat = DiffStat::sizeFor(file.additions, file.deletions);
    DiffStat::paint(p, QRectF(right - stat.width(), content.y(), stat.width() + 1, content.height()), file.additions,
                    file.deletions, w);
    // Room for the spacer in front of the counts.
    right -= stat.width() + kSpacing + 4;

    qreal x = content.x();
    const qreal iconSide = Icons::boxForTextSize(11);
    // The symbol is centred in a frame of fixed width, so names start at the same place in each
    // row: 8 + 16 + 8 = 32 px from its left edge.
    Icons::paint(p, QRectF(x + (kIconFrame - iconSide) / 2, content.center().y() - iconSide / 2, iconSide, iconSide),
                 FileIcon::symbol(file.path), statusColor(file.status).resolve(w));
    x += kIconFrame + kSpacing;

    QFont nameFont = Fonts::ui(12.5, QFont::Medium);
    nameFont.setStrikeOut(file.status == FileChange::Status::deleted);
    const QFontMetricsF nameMetrics(nameFont);
    const QString name = fileName(file.path);
    // The name takes its natural width up to the room left; the lower bound of 0 covers a row so
    // narrow that `right` has passed `x`.
    const qreal nameWidth = std::min(nameMetrics.horizontalAdvance(name), std::max<qreal>(0, right - x));
    p->setFont(nameFont);
    p->setPen(Theme::text.resolve(w));
    // The extra fractions of a pixel keep rounding from eliding a name that just fits.
    p->drawText(QRectF(x, content.y(), nameWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                nameMetrics.elidedText(name, Qt::ElideRight, nameWidth + 0.5));
    x += nameWidth + kSpacing;

    const QString dir = folder(file.path);
    // With 8 px or less there is no useful room for a folder, so it is left out.
    if (!dir.isEmpty() && right - x > 8) {
        const QFont folderFont = Fonts::ui(11);
        const QFontMetricsF folderMetrics(folderFont);
        p->setFont(folderFont);
        p->setPen(Theme::subtle.resolve(w));
        p->drawText(QRectF(x, content.y(), right - x, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    folderMetrics.elidedText(dir, Qt::ElideLeft, right - x));
    }
    p->restore();
}
