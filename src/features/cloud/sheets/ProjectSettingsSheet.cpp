/*
 * Edits a project through tool calls that share one path: a static coroutine awaits
 * ProjectSheet::perform, which reloads the store's projects on success and returns a result only
 * while the sheet is open. The store's projectsChanged signal then leads to followStore, which
 * refreshes m_project and the Archive button. Deletion first awaits an alert with a name field.
 * The coroutines carry the stores, the project and the callback as arguments, so work outside the
 * sheet can finish after it closes.
 */
#include "features/cloud/sheets/ProjectSettingsSheet.h"

#include "core/appstore/AppStore.h"
#include "shared/cloud/CloudStore.h"
#include "shared/components/AlertBox.h"
#include "shared/text/Text.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Theme.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Puts a field between the alert's texts and its buttons.
void addAccessory(AlertBox* box, QWidget* field)
{
    // Relies on the message box having a grid layout and on the object name Qt gives its
    // informative label. If a piece isn't found, the field is simply added at the end of the
    // layout.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* buttons = box->findChild<QDialogButtonBox*>();
    auto* informative = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
    if (!grid || !buttons || !informative) {
        box->layout()->addWidget(field);
        return;
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    // The position has to be read before removeWidget, after which the grid no longer knows the
    // buttons' cell.
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rows, &columns);
    int textRow = 0, textColumn = 0, textRows = 0, textColumns = 0;
    grid->getItemPosition(grid->indexOf(informative), &textRow, &textColumn, &textRows, &textColumns);
    grid->removeWidget(buttons);
    // The field takes the buttons' row and lines up with the informative text; the buttons move
    // down one. Buttons on row 2 end up on row 3, with the field on row 2.
    grid->addWidget(field, row, textColumn, 1, textColumns, Qt::AlignLeft);
    grid->addWidget(buttons, row + 1, column, rows, columns);
}

} // namespace

ProjectSettingsSheet::ProjectSettingsSheet(MCPClient& client, CloudStore& cloud, AppStore& app, CloudProject project,
                                           QWidget* parent, std::function<void()> onDeleted)
    : ProjectSheet(client, project.id, kWidth, u"Project settings"_s, u"Save"_s, parent)
    , m_cloud(cloud)
    , m_app(app)
    , m_project(std::move(project))
    , m_onDeleted(std::move(onDeleted))
{
    setObjectName(u"projectSettingsSheet"_s);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(m_project.name, this);
    m_name->setObjectName(u"name"_s);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(u"description"_s);
    m_description->setPlainText(m_project.description.value_or(QString()));
    // Tab moves on to the next field instead of typing a tab into the description.
    m_description->setTabChangesFocus(true);
    form->addRow(u"Name"_s, m_name);
    form->addRow(u"Description"_s, m_description);
    body()->addLayout(form);
    fitDescription();
    connect(m_description, &QPlainTextEdit::textChanged, this, &ProjectSettingsSheet::fitDescription);

    auto* row = new QHBoxLayout;
    m_archive = new QPushButton(isArchived(m_project) ? u"Unarchive"_s : u"Archive"_s, this);
    m_archive->setObjectName(u"archive"_s);
    m_archive->setAutoDefault(false);
    m_delete = new QPushButton(u"Delete Project…"_s, this);
    m_delete->setObjectName(u"delete"_s);
    m_delete->setAutoDefault(false);
    setButtonKind(m_delete, ButtonKind::destructive);
    row->addWidget(m_archive);
    row->addStretch(1);
    row->addWidget(m_delete);
    body()->addLayout(row);
    body()->addWidget(statusArea());

    // Set once by hand, because the name was filled in before textChanged was connected.
    setActionEnabled(!Text::isBlankField(m_name->text()));
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { setActionEnabled(!Text::isBlankField(text)); });
    connect(this, &SheetDialog::actionRequested, this, &ProjectSettingsSheet::save);
    connect(m_archive, &QPushButton::clicked, this, &ProjectSettingsSheet::toggleArchived);
    connect(m_delete, &QPushButton::clicked, this, &ProjectSettingsSheet::deleteProject);
    connect(&m_cloud, &CloudStore::projectsChanged, this, &ProjectSettingsSheet::followStore);
}

bool ProjectSettingsSheet::isArchived(const CloudProject& project) { return project.status == u"archived"_s; }

void ProjectSettingsSheet::followStore()
{
    const QList<CloudProject>& projects = m_cloud.projects();
    const auto it = std::find_if(projects.cbegin(), projects.cend(),
                                 [this](const CloudProject& p) { return p.id == m_project.id; });
    // A project missing from the list leaves the last known record in place.
    if (it == projects.cend())
        return;
    // Replaces the whole record, which toggleArchived and deleteProject read next. The name and
    // description fields are left alone, so a reload doesn't overwrite what is being typed.
    m_project = *it;
    m_archive->setText(isArchived(m_project) ? u"Unarchive"_s : u"Archive"_s);
}

void ProjectSettingsSheet::fitDescription()
{
    // Two lines at least, growing to four, then it scrolls.
    const QFontMetrics metrics(m_description->font());
    int lines = 0;
    // Counts lines as wrapped, not just paragraphs. A block without a layout or without lines yet
    // counts as one.
    for (QTextBlock block = m_description->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // One line still gives room for two, three give three, and seven give four.
    const int shown = std::clamp(lines, 2, 4);
    // The fixed height includes the frame and the document margin on both sides. With a line
    // spacing of 16, a frame of 1 and a margin of 4, three lines need 48 + 2 + 8 = 58.
    const int frame = m_description->frameWidth() * 2 + int(m_description->document()->documentMargin() * 2);
    m_description->setFixedHeight(shown * metrics.lineSpacing() + frame);
}

void ProjectSettingsSheet::save()
{
    if (Text::isBlankField(m_name->text()))
        return;
    const ToolCall call = CloudTools::updateProject(m_project.id, m_name->text(), m_description->toPlainText());
    updateTask(this, &m_cloud, call, true);
}

void ProjectSettingsSheet::toggleArchived()
{
    // Asks for the opposite of the last known state. The button's text isn't changed here; it
    // changes when followStore sees the reloaded record.
    const ToolCall call = CloudTools::setProjectArchived(m_project.id, !isArchived(m_project));
    updateTask(this, &m_cloud, call, false);
}

void ProjectSettingsSheet::deleteProject() { deleteTask(this, &m_cloud, &m_app, m_project, m_onDeleted); }

QCoro::Task<> ProjectSettingsSheet::updateTask(QPointer<ProjectSettingsSheet> sheet, CloudStore* cloud,
                                               ToolCall call, bool closeOnSuccess)
{
    // The list shows the change even when the sheet closed meanwhile.
    const auto reloadProjects = [cloud]() -> QCoro::Task<> { co_await cloud->loadProjects(); };
    // A lambda coroutine reads its captures from the lambda object, so that object must outlive
    // it. perform holds its own copy while it awaits the reload.
    const std::optional<ToolResult> result = co_await perform(sheet.data(), std::move(call), reloadProjects);
    // No result means the call failed or the sheet is closed or gone. Past this check the sheet
    // can be used without testing it again.
    if (!result)
        co_return;
    sheet->setStatus(result->text);
    emit sheet->settled();
    if (closeOnSuccess)
        sheet->dismiss();
}

QCoro::Task<> ProjectSettingsSheet::deleteTask(QPointer<ProjectSettingsSheet> sheet, CloudStore* cloud, AppStore* app,
                                               CloudProject project, std::function<void()> onDeleted)
{
    const QString message = u"Delete "_s + project.name + u" permanently?"_s;
    const QString informative = u"All its files, history, checkpoints, comments, environment variables and deploy "
                                u"records are deleted. This can't be undone. Type the project's name to confirm."_s;
    const QStringList buttons{u"Delete"_s, u"Cancel"_s};
    // The box is held by a QPointer because it may be destroyed, for example along with the sheet,
    // while the answer is awaited.
    QPointer<AlertBox> box = new AlertBox(sheet, message, informative, buttons);
    box->setObjectName(u"deleteProjectAlert"_s);
    // Index 0 is "Delete" in the list above, the same index the answer is compared with below.
    box->setDestructive(0);
    auto* field = new QLineEdit(box);
    field->setObjectName(u"confirmName"_s);
    field->setFixedSize(260, 24);
    field->setPlaceholderText(project.name);
    addAccessory(box, field);
    field->setFocus();
    const std::optional<int> answer = co_await box->answer();
    // The field belongs to the box, so it may be read only while the box exists, and before the
    // box is deleted.
    const QString typed = box ? field->text() : QString();
    if (box)
        box->deleteLater();
    // An answer that never came differs from 0 too, so only a press of "Delete" goes on.
    if (answer != 0 || !sheet)
        co_return;

    // The pane that showed the project goes with the selection, and this sheet with it.
    const auto forget = [onDeleted, app, cloud]() -> QCoro::Task<> {
        if (onDeleted)
            onDeleted();
        app->setCloudSelection(std::nullopt);
        co_await cloud->loadProjects();
    };
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::deleteProject(project.id, typed), forget);
    if (!result)
        co_return;
    emit sheet->settled();
    sheet->dismiss();
}
