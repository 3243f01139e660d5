#pragma once

#include "features/cloud/sheets/ProjectSheet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;
class RowList;

// The project's checkpoints: lists them when made, creates one from a typed name, and
// restores one after asking; `onRestored` runs after each successful restore, also when
// the sheet has closed in the meantime. Only "Done" takes Return, so Return in the name
// field closes the sheet rather than creating a checkpoint.
class CheckpointsSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    CheckpointsSheet(MCPClient& client, const QString& projectID, std::function<void()> onRestored,
                     QWidget* parent = nullptr);

    QList<QJsonObject> checkpoints() const { return m_checkpoints; }
    // A row's title and subtitle as shown.
    static QString title(const QJsonObject& checkpoint);
    static QString subtitle(const QJsonObject& checkpoint);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    RowList* list() const { return m_list; }
    // The "Restore…" button of a row.
    QPushButton* restoreButton(int row) const;

    void create();
    void restore(const QString& checkpointID);

private:
    static QCoro::Task<> load(QPointer<CheckpointsSheet> sheet, QString projectID);
    static QCoro::Task<> createTask(QPointer<CheckpointsSheet> sheet, QString projectID, QString name);
    static QCoro::Task<> restoreTask(QPointer<CheckpointsSheet> sheet, QString projectID, QString checkpointID,
                                     std::function<void()> onRestored);
    void setCheckpoints(QList<QJsonObject> checkpoints);

    std::function<void()> m_onRestored;
    QList<QJsonObject> m_checkpoints;
    QLineEdit* m_name;
    QPushButton* m_save;
    RowList* m_list;
};
