/*
 * Shows one agent's status and offers the single next step that status calls for. refresh() turns
 * the store's status into text, colour, icon and button, and records the step in m_action; it runs
 * at construction, when the store reports a change for this agent, and when the appearance
 * changes. A click runs act(), which reads m_action as refresh() left it and starts runAction()
 * without waiting for it. The action's outcome is not applied here: the card changes when the
 * store's status does.
 */
#include "features/agents/AgentCard.h"

#include "core/agents/AgentAuth.h"
#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/components/UiLog.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 14;
constexpr int kPadding = 14;
constexpr int kTile = 38;
constexpr qreal kTileRadius = 10;
constexpr qreal kTileSymbol = 18;
constexpr qreal kCheckText = 15; // title 3

// The agent's symbol, white on the accent gradient.
class AgentTile : public QWidget {
public:
    AgentTile(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(kTile, kTile);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, kTile, kTile);
        QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
        // Looked up at every paint rather than kept, so a repaint is enough to pick up other theme
        // colours.
        gradient.setColorAt(0, Theme::accentAlt.resolve(this));
        gradient.setColorAt(1, Theme::accent.resolve(this));
        p.fillPath(Squircle::path(tile, kTileRadius), gradient);
        // Centres a square on the tile, whose middle is (19, 19): a box of 22 would start at (8,
        // 8).
        const qreal box = Icons::boxForTextSize(kTileSymbol);
        Icons::paint(&p, QRectF(tile.center().x() - box / 2, tile.center().y() - box / 2, box, box), m_symbol,
                     Qt::white, Icons::Weight::semibold);
    }

private:
    QString m_symbol;
};

// Started and dropped: the card does not wait for the terminal window, and nothing the
// action throws may escape the task.
QCoro::Task<> runAction(AgentKind agent, bool install)
{
    // co_await rethrows what the awaited task threw, so this one handler covers both branches.
    try {
        if (install)
            AgentAuth::install(agent);
        else
            co_await AgentAuth::signIn(agent);
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"agent card action failed for "_s + rawValue(agent));
    }
}

} // namespace

// Every kind other than claude gets the second name, so a further AgentKind needs its own case
// here and in symbol().
QString AgentCard::planName(AgentKind agent)
{
    return agent == AgentKind::claude ? u"Claude Pro or Max"_s : u"ChatGPT Plus or Pro"_s;
}

QString AgentCard::symbol(AgentKind agent)
{
    return agent == AgentKind::claude ? "sparkle"_sf : "chevron.left.forwardslash.chevron.right"_sf;
}

AgentCard::AgentCard(AppStore& store, AgentKind agent, QWidget* parent)
    : Card(kRadius, Theme::surface, parent)
    , m_store(store)
    , m_agent(agent)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(14);

    layout->addWidget(new AgentTile(symbol(agent), row), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(agentDisplayName(agent), row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(TextStyles::font(TextStyle::headline));
    name->setObjectName(u"name"_s);
    m_detail = new QLabel(row);
    // Plain text keeps QLabel from reading characters such as "<" in a status detail as markup.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(TextStyles::font(TextStyle::callout));
    m_detail->setObjectName(u"detail"_s);
    texts->addWidget(name);
    texts->addWidget(m_detail);
    // The stretch gives the texts the spare width and pushes the trailing widgets to the right
    // edge.
    layout->addLayout(texts, 1);

    m_spinner = new Spinner(Spinner::Size::small, row);
    m_check = new QLabel(row);
    m_check->setObjectName(u"signedIn"_s);
    m_button = new QPushButton(row);
    m_button->setObjectName(u"action"_s);
    // Keeps the Enter key in a surrounding dialog from pressing this button.
    m_button->setAutoDefault(false);
    // The three share one trailing slot: refresh() leaves exactly one of them visible, and a
    // layout gives hidden widgets no room. The casts give the braced list a single element type.
    for (QWidget* trailing : {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_check),
                              static_cast<QWidget*>(m_button)})
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    setContent(row);

    connect(m_button, &QPushButton::clicked, this, &AgentCard::act);
    // The signal names the agent that changed, so each card skips the news of the others.
    connect(&store, &AppStore::statusesChanged, this, [this](AgentKind changed) {
        if (changed == m_agent)
            refresh();
    });
    // The check mark is a pixmap drawn in a resolved colour, so it has to be made anew and not
    // just repainted.
    AppearanceFollower::follow(this, [this] { refresh(); });
    refresh();
}

void AgentCard::refresh()
{
    const std::optional<AgentStatus> status = m_store.agentStatus(m_agent);
    m_detail->setText(status ? status->detail : u"Checking…"_s);
    const bool signedIn = status && status->installed && status->signedIn;
    TextColor::set(m_detail, status && status->signedIn ? Theme::added : Theme::subtle);

    // The order matters: an agent that is neither installed nor signed in is offered the install
    // first. Installed but not signed in gives signIn; no status yet gives no action, only the
    // spinner.
    if (!status)
        m_action = Action::none;
    else if (!status->installed)
        m_action = Action::install;
    else if (!status->signedIn)
        m_action = Action::signIn;
    else
        m_action = Action::none;

    m_spinner->setVisible(!status);
    m_check->setVisible(signedIn);
    if (signedIn) {
        const qreal box = Icons::boxForTextSize(kCheckText);
        m_check->setPixmap(Icons::pixmap("checkmark.circle.fill"_sf, Theme::added.resolve(this), box,
                                         Icons::Weight::regular, devicePixelRatioF()));
    }
    m_button->setVisible(m_action != Action::none);
    if (m_action == Action::install)
        m_button->setText(u"Install…"_s);
    else if (m_action == Action::signIn)
        m_button->setText(u"Sign in with "_s + planName(m_agent) + u"…"_s);
    // The style's own padding leaves the title touching the frame.
    m_button->setMinimumWidth(0);
    // The hint depends on the title, so this follows setText(): a hint of 120 gives a minimum of
    // 136.
    m_button->setMinimumWidth(m_button->sizeHint().width() + 16);
}

void AgentCard::act()
{
    // Needed before the call below, where anything but install counts as a sign-in.
    if (m_action == Action::none)
        return;
    // The dropped task runs on by itself; it holds copies of its arguments and nothing of the
    // card, which may be destroyed meanwhile.
    runAction(m_agent, m_action == Action::install);
}
