#pragma once

#include "core/appstore/AppStore.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QUuid>

// A workspace's run log: read-only, selectable, wrapping, on the code background, with
// "Press Run to start." while it is empty. The view catches up at most once per frame, so that
// output costs one insert, one scroll and one paint per frame whether it arrives in bursts or
// a line per read (as most dev servers write): output that only extends the
// log is appended, the store's cut drops the same text from the top, and a replaced log (a
// new run, a failed start) is set whole. Every change scrolls to the end; being shown does not.
class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    LogView(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);

    static QString emptyText();

    // How long output waits at most before the view shows it: one frame.
    static constexpr int catchUpMs = 16;
    // Output in the store that the view has yet to show.
    bool isCatchingUp() const { return m_catchUp.isActive(); }

private:
    void refresh();
    void showWhole(const QString& log);
    void restyle();

    AppStore& m_store;
    QUuid m_workspaceId;
    // What the document holds: the log of this many replacements (of them these cuts), up to
    // this length.
    quint64 m_resets = 0;
    AppStore::RunLogCuts m_cuts;
    qsizetype m_shown = 0;
    // A carriage return shown: "\r\n" is one position in the document, so the log's offsets
    // no longer match it and a cut cannot be mirrored.
    bool m_carriageReturn = false;
    QTimer m_catchUp;
};
