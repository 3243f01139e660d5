#pragma once

#include "core/git/FileChange.h"

#include <QAbstractListModel>
#include <QUuid>

#include <optional>

class AppStore;

// The changed files of one workspace for the changes list, with their viewed marks read
// from the store as they are drawn.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    FileListModel(AppStore& store, QUuid workspaceId, QObject* parent = nullptr);

    // Replaces the list; rows whose file stays the same are not reset.
    void setFiles(QList<FileChange> files);
    const QList<FileChange>& files() const { return m_files; }
    const FileChange& file(int row) const { return m_files.at(row); }
    std::optional<int> rowOf(const QString& path) const;
    bool isViewed(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    AppStore& m_store;
    QUuid m_workspaceId;
    QList<FileChange> m_files;
};
