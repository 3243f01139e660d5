/*
 * Gives the project sheets their status area and the shared route for a tool call. A sheet's
 * coroutine awaits perform, which sends the call through the sheet's client, puts a failure on the
 * error card itself and otherwise returns the result. Whether a reply may still touch the sheet
 * rests on two tests: the QPointer says whether it exists, and m_closed, set in done(), says
 * whether it is closing.
 */
#include "features/cloud/sheets/ProjectSheet.h"

#include "shared/cloud/ToolOutcome.h"
#include "shared/components/ErrorCard.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ProjectSheet::ProjectSheet(MCPClient& client, QString projectID, int width, const QString& title,
                           const QString& actionTitle, QWidget* parent)
    : SheetDialog(parent, width, title, actionTitle)
    , m_client(&client)
    , m_projectID(std::move(projectID))
{
    setAttribute(Qt::WA_DeleteOnClose);
    layout()->setSpacing(kSpacing);
    body()->setSpacing(kSpacing);
    m_statusArea = new QWidget(this);
    auto* area = new QVBoxLayout(m_statusArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_statusLine = label(QString(), TextStyles::font(TextStyle::caption), Theme::subtle, m_statusArea);
    m_statusLine->setObjectName(u"status"_s);
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLine->hide();
    area->addWidget(m_statusLine);
    m_errorCard = new ErrorCard(m_statusArea);
    area->addWidget(m_errorCard);
}

void ProjectSheet::setStatus(const std::optional<QString>& status)
{
    m_status = status;
    // Clearing the card here, and the line in setFailure, keeps a message and a failure from
    // showing together.
    m_errorCard->clear();
    m_statusLine->setText(status.value_or(QString()));
    m_statusLine->setVisible(status.has_value());
}

void ProjectSheet::setFailure(const QString& heading, const QString& text)
{
    m_status = text;
    m_statusLine->clear();
    m_statusLine->hide();
    m_errorCard->setError(heading, text);
}

QString ProjectSheet::failureHeading(const QString& tool)
{
    static const QHash<QString, QString> headings{
        {u"list_checkpoints"_s, u"Couldn't load the checkpoints."_s},
        {u"create_checkpoint"_s, u"Couldn't create the checkpoint."_s},
        {u"restore_checkpoint"_s, u"Couldn't restore the checkpoint."_s},
        {u"list_file_comments"_s, u"Couldn't load the comments."_s},
        {u"add_file_comment"_s, u"Couldn't add the comment."_s},
        {u"resolve_file_comment"_s, u"Couldn't change the comment."_s},
        {u"list_deployments"_s, u"Couldn't load the deployments."_s},
        {u"list_env_vars"_s, u"Couldn't load the variables."_s},
        {u"set_env_var"_s, u"Couldn't save the variable."_s},
        {u"delete_env_var"_s, u"Couldn't delete the variable."_s},
        {u"search_files"_s, u"Couldn't search the project."_s},
        {u"update_project"_s, u"Couldn't change the project."_s},
        {u"delete_project"_s, u"Couldn't delete the project."_s},
        {u"check_vulnerabilities"_s, u"Couldn't check the dependencies."_s},
        {u"run_agent"_s, u"Couldn't run the agent."_s},
    };
    // A tool without an entry gets the general sentence, so a new tool works without one but says
    // less.
    return headings.value(tool, u"Quillmere couldn't do that."_s);
}

QLabel* ProjectSheet::label(const QString& text, const QFont& font, std::optional<ThemeColor> color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Without this QLabel would guess the format, and text that looks like HTML would be rendered
    // instead of shown as it is.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (color)
        TextColor::set(l, *color);
    return l;
}

void ProjectSheet::useDoneButton(bool takesReturn)
{
    cancelButton()->hide();
    actionButton()->setText(u"Done"_s);
    actionButton()->setDefault(takesReturn);
    connect(this, &SheetDialog::actionRequested, this, &SheetDialog::dismiss);
}

void ProjectSheet::done(int result)
{
    // Set before the base class closes the sheet, so whatever runs during the closing already sees
    // isOpen() as false.
    m_closed = true;
    SheetDialog::done(result);
}

QCoro::Task<std::optional<ToolResult>> ProjectSheet::perform(QPointer<ProjectSheet> sheet, ToolCall call,
                                                             std::function<QCoro::Task<>()> afterSuccess)
{
    if (!sheet)
        co_return std::nullopt;
    // Copied first because the call is moved away on the next line, while a failure still needs
    // the tool's name for its heading.
    const QString tool = call.tool;
    // The client is taken from the sheet before the coroutine can suspend; afterwards the sheet
    // may be gone and is tested before each use.
    const ToolOutcome outcome = co_await ToolOutcome::of(sheet->client(), std::move(call));
    if (!outcome.ok()) {
        if (sheet && sheet->isOpen()) {
            sheet->setFailure(failureHeading(tool), outcome.error);
            emit sheet->settled();
        }
        co_return std::nullopt;
    }
    // Comes before the test of the sheet, because the service has already made the change and the
    // rest of the app must learn of it.
    if (afterSuccess)
        co_await afterSuccess();
    // Tested after the follow-up work, which can itself take the sheet away: deleting a project
    // clears the cloud selection there. The caller then gets nothing, though the call succeeded.
    if (!sheet || !sheet->isOpen())
        co_return std::nullopt;
    co_return outcome.result;
}
