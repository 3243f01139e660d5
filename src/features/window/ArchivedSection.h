#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class QListView;
class QStandardItemModel;
class QToolButton;

// The sidebar's collapsible list of archived workspaces: a header "Archived" that opens
// and closes it, and one painted row per workspace (its name, and its repository's name
// at the end). Rows cannot be selected; they only offer their menu.
class ArchivedSection : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QUuid id;
        QString name;
        QString repoName;
        bool operator==(const Row&) const = default;
    };

    explicit ArchivedSection(QWidget* parent = nullptr);

    void setRows(const QList<Row>& rows);
    QList<Row> rows() const { return m_rows; }

    bool isExpanded() const;
    void setExpanded(bool expanded);

    QListView* list() const { return m_list; }
    QToolButton* header() const { return m_header; }

signals:
    void menuRequested(const QUuid& workspaceId, const QPoint& globalPosition);

private:
    void fitList();

    QList<Row> m_rows;
    QToolButton* m_header;
    QListView* m_list;
    QStandardItemModel* m_model;
};
