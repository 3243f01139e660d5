/*
 * Shows and edits a project's environment variables, one environment at a time. Picking a segment,
 * saving or deleting all lead to reload(), which lists the variables of m_environment, and
 * setVariables() rebuilds the rows from the reply. Lists for different environments can be under
 * way together, so each request carries a ticket and only the newest may change the sheet. Saves
 * and deletes carry their own environment instead, fixed when they are started or when the row was
 * built.
 */
#include "features/cloud/sheets/EnvVarsSheet.h"

#include "features/cloud/sheets/RowList.h"
#include "shared/cloud/ToolOutcome.h"
#include "shared/components/SegmentedControl.h"
#include "shared/components/TextStyles.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order matters: a position in this list is also the segment's index in the picker. The
// strings are the names sent to the service.
const QStringList& EnvVarsSheet::environments()
{
    static const QStringList all{u"development"_s, u"staging"_s, u"production"_s};
    return all;
}

// The mask is eight bullets whatever the value, so it does not give away the length.
QString EnvVarsSheet::shownValue(const QJsonObject& variable)
{
    if (CloudTools::boolean(variable, u"is_secret"_s))
        return QString(8, QChar(0x2022));
    return CloudTools::string(variable, u"value"_s);
}

EnvVarsSheet::EnvVarsSheet(MCPClient& client, const QString& projectID, QWidget* parent)
    : ProjectSheet(client, projectID, kWidth, u"Environment variables"_s, u"Done"_s, parent)
    , m_environment(u"development"_s)
{
    setObjectName(u"envVarsSheet"_s);
    useDoneButton(true);

    m_picker = new SegmentedControl(this);
    m_picker->setObjectName(u"environments"_s);
    m_picker->setExpanding(true);
    const QStringList titles{u"Development"_s, u"Staging"_s, u"Production"_s};
    // Titles and environments() are paired by position; a new environment needs an entry in both,
    // at the same place.
    for (int i = 0; i < titles.size(); ++i)
        m_picker->addSegment(titles.at(i))->setObjectName(environments().at(i));
    body()->addWidget(m_picker);
    connect(m_picker, &SegmentedControl::chosen, this,
            [this](int id) { setEnvironment(environments().value(id, u"development"_s)); });

    m_list = new RowList(220, this);
    body()->addWidget(card(m_list, 8, Theme::surface));

    auto* entry = new QHBoxLayout;
    m_key = new QLineEdit(this);
    m_key->setObjectName(u"key"_s);
    m_key->setPlaceholderText(u"KEY"_s);
    m_key->setFixedWidth(170);
    m_key->setFont(Fonts::mono(TextStyles::pixels(TextStyle::body)));
    m_value = new QLineEdit(this);
    m_value->setObjectName(u"value"_s);
    m_value->setPlaceholderText(u"value"_s);
    m_secret = new QCheckBox(u"Secret"_s, this);
    m_secret->setObjectName(u"secret"_s);
    m_save = new QPushButton(u"Save"_s, this);
    m_save->setObjectName(u"save"_s);
    m_save->setAutoDefault(false);
    m_save->setEnabled(false);
    entry->addWidget(m_key);
    entry->addWidget(m_value, 1);
    entry->addWidget(m_secret);
    entry->addWidget(m_save);
    body()->addLayout(entry);
    // Only the key decides: a variable may be saved with an empty value.
    connect(m_key, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_save->setEnabled(!Text::isBlankField(text)); });
    // The same field, so the typed text stays; only its echo changes.
    connect(m_secret, &QCheckBox::toggled, this, [this](bool secret) {
        m_value->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    });
    connect(m_save, &QPushButton::clicked, this, &EnvVarsSheet::save);

    QLabel* note = label(u"Secrets are never shown again after saving; they're sent to Vercel with each deploy."_s,
                         TextStyles::font(TextStyle::caption), Theme::subtle, this);
    note->setWordWrap(true);
    body()->addWidget(note);
    body()->addWidget(statusArea());

    reload();
}

// An unknown name gives index -1, which is passed on to the picker as it is.
QAbstractButton* EnvVarsSheet::environmentButton(const QString& environment) const
{
    return m_picker->segment(int(environments().indexOf(environment)));
}

QAbstractButton* EnvVarsSheet::deleteButton(int row) const
{
    QWidget* w = m_list->rows().value(row);
    return w ? w->findChild<QToolButton*>(u"delete"_s) : nullptr;
}

// Choosing the current environment again does nothing, which spares a list call, and an unknown
// name is refused. m_environment changes first because reload() reads it; setCurrent() brings the
// picker along when the call did not come from a click on it.
void EnvVarsSheet::setEnvironment(const QString& environment)
{
    if (environment == m_environment || !environments().contains(environment))
        return;
    m_environment = environment;
    m_picker->setCurrent(int(environments().indexOf(environment)));
    reload();
}

// Taking a new ticket makes the earlier ones out of date. If the user goes from development to
// staging and the development reply arrives last, its ticket is no longer current and the staging
// rows stay.
void EnvVarsSheet::reload() { load(this, client(), projectID(), m_environment, m_listTicket.next()); }

// The button already requires a key, but this can be reached without it. The texts are copied
// here, so typing on during the call does not change what is saved.
void EnvVarsSheet::save()
{
    if (Text::isBlankField(m_key->text()))
        return;
    saveTask(this, projectID(), m_key->text(), m_value->text(), m_environment, m_secret->isChecked());
}

void EnvVarsSheet::setVariables(QList<QJsonObject> vars)
{
    m_vars = std::move(vars);
    QList<QWidget*> rows;
    for (const QJsonObject& variable : std::as_const(m_vars)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString key = CloudTools::string(variable, u"key"_s);
        line->addWidget(label(key, Fonts::mono(12.5, QFont::Medium), std::nullopt, row));
        line->addStretch(1);
        QLabel* value = label(shownValue(variable), Fonts::mono(12), Theme::subtle, row);
        value->setObjectName(u"value"_s);
        line->addWidget(value);
        auto* trash = new QToolButton(row);
        // deleteButton() searches for this name.
        trash->setObjectName(u"delete"_s);
        trash->setAutoRaise(true);
        const auto paintTrash = [trash] { trash->setIcon(Icons::icon("trash"_sf, Theme::subtle.resolve(trash))); };
        paintTrash();
        AppearanceFollower::follow(trash, paintTrash);
        trash->setToolTip(u"Delete "_s + key);
        // The button has an icon and no text, so a screen reader needs the name spelled out.
        trash->setAccessibleName(u"Delete "_s + key);
        // Copied per row: after a switch the old rows stay until the new list arrives, and a click
        // on one must delete from the environment it was listed for, not from the one now picked.
        const QString environment = m_environment;
        connect(trash, &QToolButton::clicked, this,
                [this, key, environment] { removeTask(this, projectID(), key, environment); });
        line->addWidget(trash);
        rows.append(row);
    }
    m_list->setRows(rows);
}

QCoro::Task<> EnvVarsSheet::load(QPointer<EnvVarsSheet> sheet, MCPClient* client, QString projectID,
                                 QString environment, quint64 ticket)
{
    // Not through perform(): the failure of a list for an environment no longer shown must not
    // reach the status line.
    const ToolCall call = CloudTools::listEnvVars(projectID, environment);
    const ToolOutcome outcome = co_await ToolOutcome::of(client, call);
    if (!sheet || !sheet->isOpen())
        co_return;
    // An outdated reply is dropped whether it succeeded or failed, yet settled() is emitted for it
    // below as well, so that signal means one list call has ended, not that the rows are current.
    if (sheet->m_listTicket.isCurrent(ticket)) {
        if (outcome.ok())
            sheet->setVariables(CloudTools::objects(outcome.structured(), u"variables"_s));
        else
            sheet->setFailure(failureHeading(call.tool), outcome.error);
    }
    emit sheet->settled();
}

QCoro::Task<> EnvVarsSheet::saveTask(QPointer<EnvVarsSheet> sheet, QString projectID, QString key, QString value,
                                     QString environment, bool secret)
{
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::setEnvVar(projectID, key, value, environment, secret));
    // After a failure the fields keep what was typed, so the user can try again.
    if (!result)
        co_return;
    sheet->setStatus(result->text);
    sheet->m_key->clear();
    // Cleared before the box is unticked: unticking sets the echo back to normal, and a secret
    // still in the field would become readable.
    sheet->m_value->clear();
    sheet->m_secret->setChecked(false);
    // Lists the environment picked now, which may differ from the one the variable was saved to if
    // the user switched during the call.
    sheet->reload();
}

// Key and environment together name the variable, so the same key in another environment is not
// part of the request. The row goes only with the new list, after the service has confirmed.
QCoro::Task<> EnvVarsSheet::removeTask(QPointer<EnvVarsSheet> sheet, QString projectID, QString key,
                                       QString environment)
{
    const std::optional<ToolResult> result =
        co_await perform(sheet.data(), CloudTools::deleteEnvVar(projectID, key, environment));
    if (!result)
        co_return;
    sheet->setStatus(result->text);
    sheet->reload();
}
