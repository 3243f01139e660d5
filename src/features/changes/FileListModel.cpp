/*
 * Serves one workspace's changed files as a flat list with the path as its text, while viewed
 * marks stay in the store and are asked for on each call. Views hear of a change as dataChanged
 * over all rows when the marks change or the same paths get new contents, and as a model reset
 * otherwise.
 */
#include "features/changes/FileListModel.h"

#include "core/appstore/AppStore.h"

FileListModel::FileListModel(AppStore& store, QUuid workspaceId, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
    connect(&m_store, &AppStore::viewedChanged, this, [this](const QUuid& id) {
        // With no files the last row would be -1, which gives no valid index.
        if (id == m_workspaceId && !m_files.isEmpty())
            emit dataChanged(index(0), index(int(m_files.size()) - 1));
    });
}

void FileListModel::setFiles(QList<FileChange> files)
{
    if (files == m_files)
        return;
    // Same paths in the same order: the rows stay, so the view keeps its current row.
    bool samePaths = files.size() == m_files.size();
    for (qsizetype i = 0; samePaths && i < files.size(); ++i)
        samePaths = files.at(i).path == m_files.at(i).path;
    // At least one row exists here, since two empty lists already compared equal above.
    if (samePaths) {
        m_files = std::move(files);
        emit dataChanged(index(0), index(int(m_files.size()) - 1));
        return;
    }
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
}

std::optional<int> FileListModel::rowOf(const QString& path) const
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files.at(i).path == path)
            return int(i);
    }
    return std::nullopt;
}

// The row must be in range, as at() does not tolerate a bad one.
bool FileListModel::isViewed(int row) const { return m_store.isViewed(m_workspaceId, m_files.at(row)); }

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_files.at(index.row()).path;
    return {};
}
