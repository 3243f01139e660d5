#pragma once

#include "core/appstore/AppStore.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QUuid>

#include <utility>

// A workspace's run log: read-only, selectable, wrapping, on the code background, with
// "Press Run to start." while it is empty. The view catches up at most once per frame, so that
// output costs one insert, one scroll and one paint per frame whether it arrives in bursts or
// a line per read (as most dev servers write): output that only extends the
// log is appended, the store's cut drops the same text from the top, and a replaced log (a
// new run, a failed start) is set whole. Every change scrolls to the end; being shown does not.
// A line longer than blockChars is shown in blocks of about that many characters joined
// without a break, since a block is laid out whole whenever any of it is on screen; what a
// person selects by lines and what a screen reader reads still go by the log's own lines.
class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    LogView(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);

    static QString emptyText();

    // How long output waits at most before the view shows it: one frame.
    static constexpr int catchUpMs = 16;
    // Output in the store that the view has yet to show.
    bool isCatchingUp() const { return m_catchUp.isActive(); }
    // The log as the document shows it, and what a copy of the selection holds: the blocks
    // joined by the breaks they stand for, none between the parts of a long line.
    QString shownText() const { return logText(0, document()->characterCount() - 1); }

    // The most characters of one line a block holds.
    static constexpr qsizetype blockChars = 4096;

    // Where a document position falls in the log, and back: an offset within "\r\n", or at
    // the join of two blocks of a line, goes to the next block's start.
    qsizetype logOffset(int position) const;
    int documentPosition(qsizetype offset) const;
    // The log between two document positions.
    QString logText(int from, int to) const;
    // The document's range of the log line holding `position`: from its first block's start
    // to its last block's end, before the break.
    std::pair<int, int> lineRange(int position) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void showWhole(const QString& log);
    void append(QStringView text);
    // Drops this many characters of the log from the top; false when the document does not
    // hold that many.
    bool dropTop(qsizetype count);
    void restyle();
    // Keeps the text control from telling screen readers of changes in the document's
    // offsets; true once the view tells them instead.
    bool quietControl();
    // Widens a selection made by words or by lines to the log's words or lines, which may go
    // on into the next block.
    void widenSelection();
    const QList<qsizetype>& blockOffsets() const;

    AppStore& m_store;
    QUuid m_workspaceId;
    // What the document holds: the log of this many replacements (of them these cuts), up to
    // this length.
    quint64 m_resets = 0;
    AppStore::RunLogCuts m_cuts;
    qsizetype m_shown = 0;
    QTimer m_catchUp;
    // Where each block starts in the log; made when first asked for after a change.
    mutable QList<qsizetype> m_blockOffsets;
    mutable bool m_offsetsKnown = false;
    bool m_tellsChanges = false;
    bool m_afterDoubleClick = false;
    // How the last double or triple click selects, and its drag and shift clicks with it.
    enum class Selecting { characters, words, lines };
    Selecting m_selecting = Selecting::characters;
};
