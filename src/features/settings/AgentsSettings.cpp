/*
 * Builds the agents pane as a form of sections and ties its settings controls to the shared
 * defaults, so no save step is needed. The constructor makes the controls once; from then on
 * SettingsBindings carries values both ways between a control and its key. The program paths take
 * another route: each time the pane is shown a lookup coroutine starts and writes its answers into
 * the path fields as placeholder text. m_pathFields joins the two, filled by the constructor and
 * read by the coroutine.
 */
#include "features/settings/AgentsSettings.h"

#include "core/agents/AgentSettings.h"
#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/shell/Shell.h"
#include "features/settings/SettingsBindings.h"
#include "features/settings/SettingsSection.h"
#include "features/agents/AgentCard.h"
#include "platform/UserDefaults.h"
#include "shared/components/UiLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFieldWidth = 300;

// The key serves both as the object name and as the place in the defaults. bindText fills the
// field at once and stores what is typed, so the caller only has to put it in a row.
QLineEdit* field(const QString& key, const QString& placeholder = {})
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    edit->setPlaceholderText(placeholder);
    edit->setFixedWidth(kFieldWidth);
    edit->setClearButtonEnabled(false);
    SettingsBindings::bindText(edit, UserDefaults::standard(), key);
    return edit;
}

} // namespace

QString AgentsSettings::cardsFooter()
{
    return u"Each agent signs in with its own app in a terminal and keeps its own credentials. Quillmere only "
           u"starts the CLI, so runs count against your Claude or ChatGPT plan, not Quillmere credits."_s;
}

QString AgentsSettings::notFound() { return u"Not found on PATH"_s; }

AgentsSettings::AgentsSettings(AppStore& store, QWidget* parent)
    : SettingsForm(parent)
    , m_store(store)
{
    UserDefaults& defaults = UserDefaults::standard();

    auto* cards = new SettingsSection;
    for (AgentKind agent : allCases<AgentKind>()) {
        auto* card = new AgentCard(store, agent);
        card->setContentsMargins(0, 4, 0, 4);
        cards->addBare(card);
    }
    cards->setFooter(cardsFooter());
    add(cards);

    auto* general = new SettingsSection;
    auto* defaultAgent = new QComboBox;
    defaultAgent->setObjectName(u"defaultAgent"_s);
    // Filled in step with the combo's items, because the binding turns an index into a raw value
    // by position. Both must be complete before bindChoice, which selects the stored agent at
    // once; a stored value missing from the list gives index -1 and so falls back to 0, the first
    // agent.
    QStringList raws;
    for (AgentKind agent : allCases<AgentKind>()) {
        defaultAgent->addItem(agentDisplayName(agent));
        raws << rawValue(agent);
    }
    SettingsBindings::bindChoice(defaultAgent, defaults, u"defaultAgent"_s, raws, 0);
    general->addRow(SettingsSection::labelledRow(u"Default agent"_s, defaultAgent));
    add(general);

    auto* claude = new SettingsSection(agentDisplayName(AgentKind::claude));
    claude->addRow(SettingsSection::labelledRow(
        u"Model"_s, field(AgentSettings::claudeModelKey, u"Default (e.g. sonnet, opus)"_s)));
    auto* apiKey = new QCheckBox(u"Use ANTHROPIC_API_KEY from my shell instead of my Claude plan"_s);
    apiKey->setObjectName(AgentSettings::claudeUsesAPIKeyKey);
    SettingsBindings::bindToggle(apiKey, defaults, AgentSettings::claudeUsesAPIKeyKey, false);
    claude->addRow(SettingsSection::row({apiKey, nullptr}));
    // Kept by agent for lookUpPrograms(), which would get a null pointer for an agent without an
    // entry.
    m_pathFields[AgentKind::claude] = field(AgentSettings::claudePathKey);
    claude->addRow(SettingsSection::labelledRow(u"CLI path"_s, m_pathFields[AgentKind::claude]));
    add(claude);

    auto* codex = new SettingsSection(agentDisplayName(AgentKind::codex));
    codex->addRow(SettingsSection::labelledRow(
        u"Model"_s, field(AgentSettings::codexModelKey, u"Default from ~/.codex/config.toml"_s)));
    m_pathFields[AgentKind::codex] = field(AgentSettings::codexPathKey);
    codex->addRow(SettingsSection::labelledRow(u"CLI path"_s, m_pathFields[AgentKind::codex]));
    add(codex);

    auto* checkAgain = new QPushButton(u"Check Again"_s);
    checkAgain->setObjectName(u"checkAgain"_s);
    checkAgain->setAutoDefault(false);
    // The cards show the answers as they come; the button itself shows no progress and a
    // second press starts a second round.
    connect(checkAgain, &QPushButton::clicked, this, [this] { m_store.refreshStatuses(); });
    auto* footerRow = SettingsSection::row({nullptr, checkAgain});
    footerRow->layout()->setContentsMargins(0, 0, 0, 0);
    add(footerRow);
}

void AgentsSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Looked up each time, so a program installed meanwhile shows up.
    lookUpPrograms(this);
}

// Looks the programs up one after the other. The guarded pointer is passed by value so that it
// lives in the coroutine's frame: the pane can be destroyed during a wait, hence the check after
// each one. An exception ends the round and leaves the remaining placeholders as they were.
QCoro::Task<> AgentsSettings::lookUpPrograms(QPointer<AgentsSettings> self)
{
    const auto agents = allCases<AgentKind>();
    try {
        for (AgentKind agent : agents) {
            const std::optional<QString> found = co_await Shell::which(rawValue(agent));
            if (!self)
                co_return;
            // A placeholder shows only while the field is empty, so a typed path stays visible and
            // the stored setting is untouched.
            self->m_pathFields.value(agent)->setPlaceholderText(found.value_or(notFound()));
        }
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"looking up the agents' programs failed"_s);
    }
}
