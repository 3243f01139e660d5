/*
 * Builds the account pane and keeps its account part in step with the sign-in state. The
 * constructor lays out the fixed sections and connects the buttons; showAccount() then does all
 * the updating, called once at the end, on signedInChanged and by the appearance follower. It
 * reads the state afresh from the account each time, and it creates or deletes the credits section
 * as that state requires. The connector and link buttons work independently of the account and
 * hand their work to AgentAuth and Launcher.
 */
#include "features/settings/QuillmereSettings.h"

#include "core/agents/AgentAuth.h"
#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/settings/CreditsSummary.h"
#include "features/settings/SettingsSection.h"
#include "platform/Launcher.h"
#include "shared/cloud/CloudAccount.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/models/AgentKind.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kAccountIcon = 22;

// Plain text is set explicitly because a QLabel otherwise guesses the format and could render a
// text that looks like HTML as markup.
QLabel* plainLabel(const QString& text, const QString& name = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(TextStyle::body));
    label->setObjectName(name);
    return label;
}

// The handler holds its own copy of the address, so the caller's may be a temporary. The tooltip
// lets the user see the address before opening it.
QPushButton* linkButton(const QString& title, const QUrl& url, const QString& name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(url.toString());
    QObject::connect(button, &QPushButton::clicked, button, [url] { Launcher::shared().openUrl(url); });
    return button;
}

// Builds on the configured origin, so the pages follow it when it changes. The path needs its
// leading slash and the query goes without the question mark: "/settings" with "tab=billing" ends
// in /settings?tab=billing.
QUrl page(const QString& path, const QString& query = {})
{
    QUrl url = CloudConfig::origin();
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

} // namespace

QUrl QuillmereSettings::webPage() { return CloudConfig::origin(); }
QUrl QuillmereSettings::billingPage() { return page(u"/settings"_s, u"tab=billing"_s); }
QUrl QuillmereSettings::docsPage() { return page(u"/docs"_s); }

QuillmereSettings::QuillmereSettings(AppStore& store, CloudAccount* account, QWidget* parent)
    : SettingsForm(parent)
    , m_store(store)
    , m_account(account)
{
    // Without an account m_accountButton stays null, which is how showAccount() knows there is
    // nothing to update.
    if (account) {
        auto* section = new SettingsSection(u"Quillmere account"_s);
        section->setObjectName(u"accountSection"_s);
        m_accountIcon = new QLabel;
        m_accountIcon->setObjectName(u"accountIcon"_s);
        m_accountText = plainLabel({}, u"accountState"_s);
        m_accountButton = new QPushButton;
        m_accountButton->setObjectName(u"accountAction"_s);
        m_accountButton->setAutoDefault(false);
        section->addRow(SettingsSection::row({m_accountIcon, m_accountText, nullptr, m_accountButton}));
        section->setFooter(u"Opens your Quillmere projects in the sidebar: browse and edit files, run the cloud "
                           u"agent, deploy, checkpoints, history and comments. Billing, GitHub, environment "
                           u"variables and databases are managed on the web."_s);
        add(section);

        // One button serves both directions, and the state at the moment of the press decides
        // which. The label is not changed here; that follows from signedInChanged. The account is
        // held by a guarded pointer because it may be destroyed before the pane.
        connect(m_accountButton, &QPushButton::clicked, this, [this] {
            if (!m_account)
                return;
            if (!m_account->signedIn()) {
                // Nothing changes here while the browser is open; the button can be pressed again.
                Failure::detach(m_account->signIn(), lcUi(), u"signing in to Quillmere failed"_s);
                return;
            }
            m_account->signOut();
            // The main window would otherwise stay on a cloud project none of whose calls
            // can succeed any more.
            m_store.setCloudSelection(std::nullopt);
        });
        connect(account, &CloudAccount::signedInChanged, this, &QuillmereSettings::showAccount);
        // The icon is a pixmap with its tint already drawn in, so it has to be made again for a
        // new appearance.
        AppearanceFollower::follow(this, [this] { showAccount(); });
    }

    auto* connector = new SettingsSection(u"Quillmere connector"_s);
    auto* intro = plainLabel(u"Give your agents Quillmere's tools: list and edit your Quillmere projects, check "
                             u"dependencies and deploy to Vercel. Each CLI adds the Quillmere connector and signs in "
                             u"to your Quillmere account itself."_s);
    intro->setWordWrap(true);
    intro->setForegroundRole(QPalette::PlaceholderText);
    connector->addRow(SettingsSection::row({intro}));
    for (AgentKind agent : allCases<AgentKind>()) {
        auto* connect = new QPushButton(u"Connect…"_s);
        connect->setObjectName(u"connect-"_s + rawValue(agent));
        connect->setAutoDefault(false);
        // Qualified because the local button named connect hides the member function. Only the
        // agent is captured, by value, as the loop variable is gone by the time of a click.
        QObject::connect(connect, &QPushButton::clicked, this, [agent] {
            // The pane does not wait for the terminal window.
            Failure::detach(AgentAuth::connectQuillmere(agent), lcUi(),
                            u"connecting "_s + rawValue(agent) + u" to Quillmere failed"_s);
        });
        connector->addRow(SettingsSection::row({plainLabel(agentDisplayName(agent)), nullptr, connect}));
    }
    // The address the connect commands register, to be copied into other clients.
    QLabel* endpoint = connector->setFooter(CloudConfig::mcp().toString());
    endpoint->setObjectName(u"endpoint"_s);
    endpoint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    add(connector);

    m_links = new SettingsSection;
    const QList<QPushButton*> links{
        linkButton(u"Open Quillmere in the browser"_s, webPage(), u"openWeb"_s),
        linkButton(u"Billing and credit packs"_s, billingPage(), u"openBilling"_s),
        linkButton(u"Connector docs"_s, docsPage(), u"openDocs"_s),
    };
    for (QPushButton* link : links)
        m_links->addRow(SettingsSection::row({link, nullptr}));
    add(m_links);
    for (QPushButton* link : links)
        TextColor::set(link, Theme::accent);

    // Must come last: for a signed-in account it inserts the credits section before m_links, which
    // has to be in the form by then.
    showAccount();
}

// Null while signed out, because the section that holds the summary exists only during a sign-in.
CreditsSummary* QuillmereSettings::credits() const
{
    return m_credits ? m_credits->findChild<CreditsSummary*>() : nullptr;
}

// Can be called any number of times: the icon and texts are simply set again, while the credits
// section is touched only when its presence disagrees with the sign-in state.
void QuillmereSettings::showAccount()
{
    if (!m_account || !m_accountButton)
        return;
    const bool signedIn = m_account->signedIn();
    const ThemeColor tint = signedIn ? Theme::added : Theme::subtle;
    // The device pixel ratio is passed along so that the icon is drawn for the screen's real
    // resolution.
    m_accountIcon->setPixmap(Icons::pixmap(signedIn ? "checkmark.circle.fill"_sf : "person.crop.circle"_sf,
                                           tint.resolve(this), kAccountIcon, Icons::Weight::regular,
                                           devicePixelRatioF()));
    m_accountText->setText(signedIn ? u"Signed in to Quillmere"_s : u"Not signed in"_s);
    m_accountButton->setText(signedIn ? u"Sign Out"_s : u"Sign In…"_s);

    // The check on m_credits keeps a redraw for a new appearance from replacing a balance already
    // on show, or from adding a second section.
    if (signedIn && !m_credits) {
        // A new section asks for the balance afresh when it is shown.
        m_credits = new SettingsSection(u"Credits"_s);
        m_credits->setObjectName(u"creditsSection"_s);
        auto* summary = new CreditsSummary(*m_account);
        m_credits->addRow(SettingsSection::row({summary}));
        add(m_credits, indexOf(m_links));
    } else if (!signedIn && m_credits) {
        // Deleting the section clears the guarded pointer, so the next sign-in builds a new one
        // and never shows the previous account's balance. The summary goes with it, and a request
        // still under way finds its own pointer null and drops the answer.
        delete m_credits;
    }
}
