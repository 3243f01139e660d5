#pragma once

#include <QListView>
#include <QStringList>

#include <optional>

class QStandardItemModel;

// The cloud pane's file list: one painted row per listed path (its symbol, its name, and
// its folder cut at the head), in the order given. The chosen file belongs to the pane;
// the list only shows it and reports the user's choices, so a filter that hides the chosen
// row, or a choice the pane turns down, changes nothing but what is drawn.
class CloudFileList : public QListView {
    Q_OBJECT
public:
    explicit CloudFileList(QWidget* parent = nullptr);

    void setPaths(const QStringList& paths);
    QStringList paths() const { return m_paths; }

    // Shows the path as chosen, or none; reports nothing.
    void setChosen(const std::optional<QString>& path);
    std::optional<QString> chosen() const { return m_chosen; }

    // The row's place of a listed path, for tests and keyboard users.
    QModelIndex indexOf(const QString& path) const;

signals:
    // The user chose another row (click, arrows, Return).
    void pathChosen(const QString& path);

private:
    void mirror();

    QStringList m_paths;
    std::optional<QString> m_chosen;
    QStandardItemModel* m_model;
};
