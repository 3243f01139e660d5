#pragma once

#include "core/git/FileChange.h"
#include "shared/theme/ThemeColor.h"

#include <QStyledItemDelegate>

// Paints one changed file of the changes list: its symbol in the colour of its status,
// its name (struck through when deleted), its folder shortened from the start, its line
// counts and, once viewed, an eye; a viewed row that is not selected is dimmed.
class FileRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Each row is 30 px with 1 px of space below it.
    static constexpr int height = 31;

    using QStyledItemDelegate::QStyledItemDelegate;

    static ThemeColor statusColor(FileChange::Status status);
    // The last path component, and everything before the last "/" (empty at the top).
    static QString fileName(const QString& path);
    static QString folder(const QString& path);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
