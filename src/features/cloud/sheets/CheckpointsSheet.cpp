/*
 * Shows a project's checkpoints as rows and runs listing, creating and restoring as coroutines.
 * These are static and take a QPointer to the sheet and copies of their other arguments, because
 * the sheet can be destroyed while they are suspended. Each one sends its tool call through
 * perform() and ends early when that gives no result. Creating and restoring finish by awaiting
 * load(), which rebuilds the rows and then emits settled().
 */
#include "features/cloud/sheets/CheckpointsSheet.h"

#include "features/cloud/sheets/CloudValues.h"
#include "features/window/RelativeDate.h"

#include "features/cloud/sheets/RowList.h"
#include "shared/components/AlertBox.h"
#include "shared/components/TextStyles.h"
#include "shared/text/Text.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CheckpointsSheet::CheckpointsSheet(MCPClient& client, const QString& projectID, std::function<void()> onRestored,
                                   QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, u"Checkpoints"_s, u"Done"_s, parent)
    , m_onRestored(std::move(onRestored))
{
    setObjectName(u"checkpointsSheet"_s);
    useDoneButton(true);

    auto* entry = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"checkpointName"_s);
    m_name->setPlaceholderText(u"Name a new checkpoint"_s);
    m_save = new QPushButton(u"Save"_s, this);
    m_save->setObjectName(u"saveCheckpoint"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, and could then take Return
    // from the name field.
    m_save->setAutoDefault(false);
    // textChanged does not fire for the empty text the field starts with, so the button has to
    // begin disabled.
    m_save->setEnabled(false);
    entry->addWidget(m_name, 1);
    entry->addWidget(m_save);
    body()->addLayout(entry);
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_save->setEnabled(!Text::isBlankField(text)); });
    connect(m_save, &QPushButton::clicked, this, &CheckpointsSheet::create);

    m_list = new RowList(260, this);
    body()->addWidget(card(m_list, 8, Theme::surface));
    body()->addWidget(statusArea());

    // Comes last because the rows go into m_list, which must exist by then. A QCoro task starts at
    // once and keeps running when the returned object is dropped.
    load(this, projectID);
}

QString CheckpointsSheet::title(const QJsonObject& checkpoint)
{
    return CloudTools::string(checkpoint, u"name"_s, u"Checkpoint"_s);
}

QString CheckpointsSheet::subtitle(const QJsonObject& checkpoint)
{
    const QString files = CloudValues::count(CloudTools::integer(checkpoint, u"file_count"_s), u"file"_s, u"files"_s);
    const QString when = CloudValues::when(CloudTools::string(checkpoint, u"created_at"_s), RelativeDate::now());
    // The separator is added only with a date, so a checkpoint whose date gives no text shows the
    // file count alone.
    return when.isEmpty() ? files : files + u" · "_s + when;
}

QPushButton* CheckpointsSheet::restoreButton(int row) const
{
    // value() gives null for an index out of range, so a row that does not exist yields null
    // rather than an assertion.
    QWidget* w = m_list->rows().value(row);
    return w ? w->findChild<QPushButton*>(u"restore"_s) : nullptr;
}

void CheckpointsSheet::setCheckpoints(QList<QJsonObject> checkpoints)
{
    m_checkpoints = std::move(checkpoints);
    QList<QWidget*> rows;
    for (const QJsonObject& checkpoint : std::as_const(m_checkpoints)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(title(checkpoint), Fonts::ui(13, QFont::Medium), std::nullopt, row));
        QLabel* subtitleLabel = label(subtitle(checkpoint), TextStyles::font(TextStyle::caption), Theme::subtle, row);
        subtitleLabel->setToolTip(CloudValues::exactly(CloudTools::string(checkpoint, u"created_at"_s)));
        texts->addWidget(subtitleLabel);
        line->addLayout(texts, 1);
        auto* restore = new QPushButton(u"Restore…"_s, row);
        restore->setObjectName(u"restore"_s);
        restore->setAutoDefault(false);
        // The id is copied into the click handler, which therefore does not depend on the row's
        // position or on m_checkpoints, replaced at each load.
        const QString id = CloudTools::string(checkpoint, u"id"_s);
        // The local button named restore hides the method, hence the explicit this.
        connect(restore, &QPushButton::clicked, this, [this, id] { this->restore(id); });
        line->addWidget(restore);
        rows.append(row);
    }
    m_list->setRows(rows);
}

void CheckpointsSheet::create()
{
    // The method is public and can be called without the button, so the blank check is repeated
    // here.
    if (Text::isBlankField(m_name->text()))
        return;
    createTask(this, projectID(), m_name->text());
}

void CheckpointsSheet::restore(const QString& checkpointID)
{
    restoreTask(this, projectID(), checkpointID, m_onRestored);
}

QCoro::Task<> CheckpointsSheet::load(QPointer<CheckpointsSheet> sheet, QString projectID)
{
    const std::optional<ToolResult> result = co_await perform(sheet.data(), CloudTools::listCheckpoints(projectID));
    if (!result)
        co_return;
    // The sheet is used without a test of its own, here and in the two tasks below: they rely on
    // perform() giving no result once the sheet is gone.
    sheet->setCheckpoints(CloudTools::objects(result->structured, u"checkpoints"_s));
    emit sheet->settled();
}

QCoro::Task<> CheckpointsSheet::createTask(QPointer<CheckpointsSheet> sheet, QString projectID, QString name)
{
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::createCheckpoint(projectID, name));
    if (!result)
        co_return;
    sheet->setStatus(result->text);
    // Clearing the field fires textChanged, which disables Save again until a new name is typed.
    sheet->m_name->clear();
    co_await load(sheet, projectID);
}

QCoro::Task<> CheckpointsSheet::restoreTask(QPointer<CheckpointsSheet> sheet, QString projectID,
                                            QString checkpointID, std::function<void()> onRestored)
{
    const QString message = u"Restore this checkpoint?"_s;
    const QString informative = u"Every file goes back to the checkpoint and files added since are deleted. "
                                u"Quillmere saves the current state as a checkpoint first."_s;
    const QStringList buttons{u"Restore"_s, u"Cancel"_s};
    const std::optional<int> answer = co_await AlertBox::ask(sheet, message, informative, buttons);
    // The answer is an index into the buttons: 0 is Restore and goes on, 1 is Cancel and stops,
    // and an empty answer also differs from 0 and stops. The sheet is tested as well because it
    // may have gone while the question was open.
    if (answer != 0 || !sheet)
        co_return;
    // The files changed even when the sheet closed meanwhile.
    const auto restored = [onRestored]() -> QCoro::Task<> {
        if (onRestored)
            onRestored();
        co_return;
    };
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::restoreCheckpoint(projectID, checkpointID), restored);
    if (!result)
        co_return;
    sheet->setStatus(result->text);
    // The list is read again because restoring adds a checkpoint of the state before it, as the
    // question tells the user.
    co_await load(sheet, projectID);
}
