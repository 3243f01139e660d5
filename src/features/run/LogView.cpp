#include "features/run/LogView.h"

#include "core/appstore/AppStore.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QScrollBar>
#include <QTextCursor>

using namespace Qt::StringLiterals;

LogView::LogView(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::mono(11.5));
    document()->setDocumentMargin(12);
    setPlaceholderText(emptyText());
    // Undo would keep a second copy of every line.
    setUndoRedoEnabled(false);

    m_resets = m_store.runLogResets(m_workspaceId);
    m_cuts = m_store.runLogCuts(m_workspaceId);
    showWhole(m_store.runLog(m_workspaceId));

    // Started by the first change after a catch-up and left running by later ones: a change
    // per event-loop turn would otherwise lay out and paint the view once per line.
    m_catchUp.setSingleShot(true);
    m_catchUp.setInterval(catchUpMs);
    connect(&m_catchUp, &QTimer::timeout, this, &LogView::refresh);
    connect(&m_store, &AppStore::runLogsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId && !m_catchUp.isActive())
            m_catchUp.start();
    });
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

QString LogView::emptyText() { return u"Press Run to start."_s; }

void LogView::refresh()
{
    const quint64 resets = m_store.runLogResets(m_workspaceId);
    const AppStore::RunLogCuts cuts = m_store.runLogCuts(m_workspaceId);
    // A copy that shares the store's text; it goes before the next line is appended there.
    const QString log = m_store.runLog(m_workspaceId);
    // Only cuts since the last turn: what the document shows starts that much later in the log.
    const qsizetype dropped = cuts.dropped - m_cuts.dropped;
    const bool onlyCuts = resets - m_resets == cuts.count - m_cuts.count;
    const qsizetype kept = m_shown - dropped;
    if (onlyCuts && kept >= 0 && log.size() >= kept && (dropped == 0 || !m_carriageReturn)) {
        if (dropped > 0) {
            QTextCursor top(document());
            top.setPosition(int(dropped), QTextCursor::KeepAnchor);
            top.removeSelectedText();
        }
        if (log.size() > kept) {
            const QStringView added = QStringView(log).sliced(kept);
            m_carriageReturn = m_carriageReturn || added.contains(u'\r');
            QTextCursor end(document());
            end.movePosition(QTextCursor::End);
            end.insertText(added.toString());
        }
        m_shown = log.size();
    } else {
        showWhole(log);
    }
    m_resets = resets;
    m_cuts = cuts;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::showWhole(const QString& log)
{
    setPlainText(log);
    m_shown = log.size();
    m_carriageReturn = log.contains(u'\r');
}

void LogView::restyle()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Theme::codeBackground.resolve(this));
    p.setColor(QPalette::Text, Theme::text.opacity(0.9).resolve(this));
    p.setColor(QPalette::PlaceholderText, Theme::subtle.resolve(this));
    setPalette(p);
}
