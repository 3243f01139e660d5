#include "features/cloud/sheets/ProjectSheet.h"

#include "shared/cloud/ToolOutcome.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/Theme.h"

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
    m_statusLine = label(QString(), TextStyles::font(TextStyle::caption), Theme::subtle, this);
    m_statusLine->setObjectName(u"status"_s);
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLine->hide();
}

void ProjectSheet::setStatus(const std::optional<QString>& status)
{
    m_status = status;
    m_statusLine->setText(status.value_or(QString()));
    m_statusLine->setVisible(status.has_value());
}

void ProjectSheet::setStatusColor(ThemeColor color) { tint(m_statusLine, color); }

QLabel* ProjectSheet::label(const QString& text, const QFont& font, std::optional<ThemeColor> color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (color)
        tint(l, *color);
    return l;
}

void ProjectSheet::tint(QWidget* widget, ThemeColor color)
{
    const auto apply = [widget, color] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, color.resolve(widget));
        palette.setColor(QPalette::Text, color.resolve(widget));
        palette.setColor(QPalette::ButtonText, color.resolve(widget));
        widget->setPalette(palette);
    };
    apply();
    AppearanceFollower::follow(widget, apply);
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
    m_closed = true;
    SheetDialog::done(result);
}

QCoro::Task<std::optional<ToolResult>> ProjectSheet::perform(QPointer<ProjectSheet> sheet, ToolCall call,
                                                             std::function<QCoro::Task<>()> afterSuccess)
{
    if (!sheet)
        co_return std::nullopt;
    const ToolOutcome outcome = co_await ToolOutcome::of(sheet->client(), std::move(call));
    if (!outcome.ok()) {
        if (sheet && sheet->isOpen()) {
            sheet->setStatus(outcome.error);
            emit sheet->settled();
        }
        co_return std::nullopt;
    }
    if (afterSuccess)
        co_await afterSuccess();
    if (!sheet || !sheet->isOpen())
        co_return std::nullopt;
    co_return outcome.result;
}
