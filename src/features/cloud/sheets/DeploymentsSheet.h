#pragma once

#include "features/cloud/sheets/ProjectSheet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <optional>

class QLabel;
class QPushButton;
class RowList;
class Spinner;

// The project's deployments, listed once when the sheet is made: each with a symbol for
// its state, its environment and status as sent, its creation time verbatim and, for an
// http or https address, an "Open" link that goes to the browser.
class DeploymentsSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    enum class State { ready, failed, pending };
    // Decided on the status in lower case: ready or success; failed or any error; the rest.
    static State stateOf(const QString& status);
    static QString symbol(State state);
    static ThemeColor color(State state);
    // The address behind "Open": only a string that forms an http or https address.
    static std::optional<QUrl> link(const QJsonObject& deployment);

    DeploymentsSheet(MCPClient& client, const QString& projectID, QWidget* parent = nullptr);

    // None until the list call ends.
    std::optional<QList<QJsonObject>> deployments() const { return m_deployments; }

    Spinner* spinner() const { return m_spinner; }
    QLabel* emptyText() const { return m_empty; }
    RowList* list() const { return m_list; }
    // The "Open" link of a row, or null when it has none.
    QPushButton* openButton(int row) const;

signals:
    void loaded();

private:
    static QCoro::Task<> load(QPointer<DeploymentsSheet> sheet, QString projectID);
    void setDeployments(QList<QJsonObject> deployments);

    std::optional<QList<QJsonObject>> m_deployments;
    Spinner* m_spinner;
    QLabel* m_empty;
    QWidget* m_listCard;
    RowList* m_list;
};
