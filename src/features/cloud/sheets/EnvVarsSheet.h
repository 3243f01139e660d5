#pragma once

#include "features/cloud/sheets/ProjectSheet.h"
#include "shared/models/ReplyTicket.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class RowList;
class SegmentedControl;

// The project's environment variables, one environment at a time: lists them, sets one
// (optionally as a secret) and deletes one at once. Each change of environment lists
// again, and a list that arrives for an environment no longer shown is dropped. A secret's
// value is never shown: eight bullets in the list, a password field while typing.
class EnvVarsSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static const QStringList& environments();
    // What the list shows for a variable's value.
    static QString shownValue(const QJsonObject& variable);

    EnvVarsSheet(MCPClient& client, const QString& projectID, QWidget* parent = nullptr);

    QString environment() const { return m_environment; }
    void setEnvironment(const QString& environment);
    QList<QJsonObject> variables() const { return m_vars; }

    QAbstractButton* environmentButton(const QString& environment) const;
    RowList* list() const { return m_list; }
    QLineEdit* keyField() const { return m_key; }
    QLineEdit* valueField() const { return m_value; }
    QCheckBox* secretBox() const { return m_secret; }
    QPushButton* saveButton() const { return m_save; }
    // The trash button of a row.
    QAbstractButton* deleteButton(int row) const;

    void save();

private:
    static QCoro::Task<> load(QPointer<EnvVarsSheet> sheet, MCPClient* client, QString projectID,
                              QString environment, quint64 ticket);
    static QCoro::Task<> saveTask(QPointer<EnvVarsSheet> sheet, QString projectID, QString key, QString value,
                                  QString environment, bool secret);
    static QCoro::Task<> removeTask(QPointer<EnvVarsSheet> sheet, QString projectID, QString key,
                                    QString environment);
    void reload();
    void setVariables(QList<QJsonObject> vars);

    QString m_environment;
    // Counts changes of environment, so that a list asked for before one is dropped.
    ReplyTicket m_listTicket;
    QList<QJsonObject> m_vars;
    SegmentedControl* m_picker;
    RowList* m_list;
    QLineEdit* m_key;
    QLineEdit* m_value;
    QCheckBox* m_secret;
    QPushButton* m_save;
};
