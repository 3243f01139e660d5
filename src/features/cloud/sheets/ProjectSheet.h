#pragma once

#include "shared/cloud/CloudTools.h"
#include "shared/cloud/ToolResult.h"
#include "shared/components/SheetDialog.h"
#include "shared/theme/ThemeColor.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ErrorCard;
class MCPClient;
class QLabel;

// What the cloud project's sheets share: the client their calls go through, the project,
// one place for the last message or failure (a message on the status line, a failure on
// an error card that says in words what failed, over the service's text), and the closing
// row. Each sheet is made
// for one presentation and deletes itself when closed; its tasks hold a QPointer to it and
// drop a reply that arrives after it closed.
class ProjectSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    ProjectSheet(MCPClient& client, QString projectID, int width, const QString& title,
                 const QString& actionTitle, QWidget* parent);

    QString projectID() const { return m_projectID; }
    MCPClient* client() const { return m_client; }

    // False from the moment the sheet starts closing.
    bool isOpen() const { return !m_closed; }

    // The last message or failure text, whichever came last; none when cleared.
    std::optional<QString> status() const { return m_status; }
    QLabel* statusLine() const { return m_statusLine; }
    ErrorCard* errorCard() const { return m_errorCard; }
    // Where the status line and the error card sit in the sheet.
    QWidget* statusArea() const { return m_statusArea; }
    // A message (or none) on the status line; it replaces a failure shown before.
    void setStatus(const std::optional<QString>& status);
    // A failure: `heading` says what failed, `text` is the service's own.
    void setFailure(const QString& heading, const QString& text);
    // What failed, in words, when the call of `tool` fails.
    static QString failureHeading(const QString& tool);

    // A label of plain text in a font and a colour that follows the appearance.
    static QLabel* label(const QString& text, const QFont& font, std::optional<ThemeColor> color, QWidget* parent);

public slots:
    void done(int result) override;

signals:
    // A call's failure is on the error card, or a list has been shown.
    void settled();

protected:
    // Calls the tool for the sheet. A failure goes on the error card of a sheet still open,
    // with settled(). The result comes back only when the call succeeded and the sheet is
    // still open. `afterSuccess` runs on success whether or not the sheet is still there,
    // for what the call changed outside it, before the result comes back.
    static QCoro::Task<std::optional<ToolResult>> perform(QPointer<ProjectSheet> sheet, ToolCall call,
                                                          std::function<QCoro::Task<>()> afterSuccess = {});

    // The closing row holds only "Done", which closes the sheet; Return presses it only
    // when `takesReturn`, else Escape alone closes the sheet.
    void useDoneButton(bool takesReturn);

private:
    MCPClient* m_client;
    QString m_projectID;
    bool m_closed = false;
    std::optional<QString> m_status;
    QWidget* m_statusArea;
    QLabel* m_statusLine;
    ErrorCard* m_errorCard;
};
