#pragma once

#include "features/cloud/sheets/ProjectSheet.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class MarkdownCard;
class QPlainTextEdit;

// Hands an instruction to the service's own agent for the project and shows its reply as
// Markdown. A run goes on when the sheet closes and still calls `onDone` when it succeeds.
// Return in the instruction runs it (as the default button would); Shift+Return or
// Alt+Return starts a new line. While a run goes on the instruction is off and the sheet
// itself holds the keys; after it they go back to the instruction, at its end. A failed run
// shows on the error card in place of a reply.
class CloudAgentSheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    CloudAgentSheet(MCPClient& client, const QString& projectID, std::function<void()> onDone,
                    QWidget* parent = nullptr);

    bool isRunning() const { return m_running; }
    std::optional<QString> result() const { return m_result; }

    QPlainTextEdit* messageField() const { return m_message; }
    QWidget* workingRow() const { return m_working; }
    MarkdownCard* resultCard() const { return m_card; }

    void run();

signals:
    // A run ended, well or not.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> runTask(QPointer<CloudAgentSheet> sheet, MCPClient* client, QString projectID,
                                 QString message, std::function<void()> onDone);
    void setRunning(bool running);
    void setResult(const QString& result);
    // The failure goes on the error card in place of a reply.
    void setFailedRun(const QString& error);
    void updateRunButton();
    void fitMessage();

    std::function<void()> m_onDone;
    bool m_running = false;
    std::optional<QString> m_result;
    QPlainTextEdit* m_message;
    QWidget* m_working;
    MarkdownCard* m_card;
};
