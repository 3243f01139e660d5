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
    const QString log = m_store.runLog(m_workspaceId);
    setPlainText(log);
    m_shown = log.size();

    connect(&m_store, &AppStore::runLogsChanged, this, [this](const QUuid& id) {
        if (id == m_workspaceId)
            refresh();
    });
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

QString LogView::emptyText() { return u"Press Run to start."_s; }

void LogView::refresh()
{
    const quint64 resets = m_store.runLogResets(m_workspaceId);
    // A copy that shares the store's text; it goes before the next line is appended there.
    const QString log = m_store.runLog(m_workspaceId);
    if (resets == m_resets && log.size() >= m_shown) {
        if (log.size() > m_shown) {
            QTextCursor end(document());
            end.movePosition(QTextCursor::End);
            end.insertText(log.sliced(m_shown));
        }
    } else {
        m_resets = resets;
        setPlainText(log);
    }
    m_shown = log.size();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::restyle()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Theme::codeBackground.resolve(this));
    p.setColor(QPalette::Text, Theme::text.opacity(0.9).resolve(this));
    p.setColor(QPalette::PlaceholderText, Theme::subtle.resolve(this));
    setPalette(p);
}
