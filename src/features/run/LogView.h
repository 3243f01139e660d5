#pragma once

#include <QPlainTextEdit>
#include <QUuid>

class AppStore;

// A workspace's run log: read-only, selectable, wrapping, on the code background, with
// "Press Run to start." while it is empty. Output that only extends the log is appended
// (a line costs work in proportion to itself); a replaced log (a new run, the store's cut,
// a failed start) is set whole. Every change scrolls to the end; being shown does not.
class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    LogView(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);

    static QString emptyText();

private:
    void refresh();
    void restyle();

    AppStore& m_store;
    QUuid m_workspaceId;
    // What the document holds: the log of this many replacements, up to this length.
    quint64 m_resets = 0;
    qsizetype m_shown = 0;
};
