#pragma once

#include "features/commands/CommandTable.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class AppStore;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QVBoxLayout;

// The floating search box over the main window: one entry per active workspace (in the
// sidebar's order), then the command table's palette entries that apply now. The typed
// text, trimmed of blanks and lowercased, filters the entries by title and subtitle, and
// the rows mark where it matched; Up and Down move the highlight, Return or a click runs
// it, Escape closes.
//
// The main window owns the palette and shows it over a dimmed backdrop; it makes a new one
// for each showing and deletes it on closeRequested(), which is emitted before the chosen
// entry runs. The list follows the store while the palette is open.
class CommandPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kMaxListHeight = 340;

    struct Entry {
        QString id;
        QString title;
        QString subtitle;
        QString symbol;
        std::function<void()> run;
    };

    CommandPalette(AppStore& store, CommandTable::Hooks hooks, QWidget* parent = nullptr);

    // The entries shown for the current text, in order.
    const QList<Entry>& entries() const { return m_shown; }
    QString query() const;
    void setQuery(const QString& text);
    // The highlighted position in entries().
    int index() const { return m_index; }

    // Closes the palette and runs the highlighted entry; with nothing highlighted (an empty
    // list) nothing happens and the palette stays open.
    void choose();

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }

    // The text as the filter uses it: blanks (spaces, tabs, other space separators, but not
    // line breaks) cut from both ends, lowercased.
    static QString normalized(const QString& query);

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    void addShadow();
    void buildSearchRow(QVBoxLayout* layout);
    void buildDivider(QVBoxLayout* layout);
    void buildList(QVBoxLayout* layout);
    void connectRefreshes();
    QList<Entry> allEntries() const;
    void refresh();
    void setIndex(int index);
    void fitList();

    AppStore& m_store;
    CommandTable::Hooks m_hooks;
    // Every entry for the store as it is; the query only picks from them.
    QList<Entry> m_all;
    QList<Entry> m_shown;
    int m_index = 0;

    QLineEdit* m_search;
    QListView* m_list;
    QStandardItemModel* m_model;
};
