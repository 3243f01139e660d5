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

// Searches the text of the project's files on the service. A click on a hit hands its
// path to `onOpen` and closes. Return in the field searches at any time (also while a
// search runs, or for a blank query); "Done" takes Escape, not Return.
class SearchSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;

    SearchSheet(MCPClient& client, const QString& projectID, std::function<void(QString)> onOpen,
                QWidget* parent = nullptr);

    QList<QJsonObject> matches() const { return m_matches; }
    // A hit's first line as shown: its path, a colon and its line.
    static QString location(const QJsonObject& match);

    QLineEdit* queryField() const { return m_query; }
    QPushButton* searchButton() const { return m_search; }
    RowList* list() const { return m_list; }

    void search();
    // What a click on the hit at `row` does.
    void open(int row);

signals:
    // A search ended, well or not.
    void searched();

private:
    static QCoro::Task<> searchTask(QPointer<SearchSheet> sheet, QString projectID, QString query);
    void setMatches(QList<QJsonObject> matches);
    void updateSearchButton();

    std::function<void(QString)> m_onOpen;
    QList<QJsonObject> m_matches;
    // Searches still running; the button waits for all of them.
    int m_searching = 0;
    QLineEdit* m_query;
    QPushButton* m_search;
    RowList* m_list;
};
