#pragma once

#include "features/cloud/sheets/ProjectSheet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class RowList;

// The review comments the service keeps on one file of the project, or on all its files
// (no path: then nothing can be added). Lists them when made and again whenever "Show
// resolved" changes, after a resolve and after an add; replies apply in the order they
// arrive. Only "Done" takes Return.
class CommentsSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;

    CommentsSheet(MCPClient& client, const QString& projectID, std::optional<QString> path,
                  QWidget* parent = nullptr);

    std::optional<QString> path() const { return m_path; }
    QList<QJsonObject> comments() const { return m_comments; }
    // A row's first line: path, line and author.
    static QString heading(const QJsonObject& comment);

    QCheckBox* showResolvedBox() const { return m_showResolved; }
    RowList* list() const { return m_list; }
    // The entry row's fields and button; null for all comments.
    QLineEdit* lineField() const { return m_line; }
    QLineEdit* bodyField() const { return m_body; }
    QPushButton* commentButton() const { return m_comment; }
    // The "Resolve" or "Reopen" button of a row.
    QPushButton* resolveButton(int row) const;

    void add();

private:
    static QCoro::Task<> load(QPointer<CommentsSheet> sheet, QString projectID, std::optional<QString> path,
                              bool includeResolved);
    static QCoro::Task<> resolveTask(QPointer<CommentsSheet> sheet, QString projectID, QString commentID,
                                     bool resolved);
    static QCoro::Task<> addTask(QPointer<CommentsSheet> sheet, QString projectID, QString path, qint64 line,
                                 QString body);
    void reload();
    void setComments(QList<QJsonObject> comments);
    void updateCommentButton();

    std::optional<QString> m_path;
    QList<QJsonObject> m_comments;
    QCheckBox* m_showResolved;
    RowList* m_list;
    QLineEdit* m_line = nullptr;
    QLineEdit* m_body = nullptr;
    QPushButton* m_comment = nullptr;
};
