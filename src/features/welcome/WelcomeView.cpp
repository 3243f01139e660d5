/*
 * Builds the welcome page once, in the constructor, as a single scrolled column: picture and text,
 * two buttons, then the agent cards. The buttons pass their clicks to the callbacks given by the
 * owner, and the cards work on the store directly. After that only restyle() changes anything
 * here: it renews the button icons and widths, first at the end of construction and then on each
 * appearance change.
 */
#include "features/welcome/WelcomeView.h"

#include "features/agents/AgentCard.h"
#include "shared/components/CentredLabel.h"
#include "shared/components/MaxWidthBox.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/AssetImage.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLargeControlHeight = 30;

} // namespace

WelcomeView::WelcomeView(AppStore& store, std::function<void()> onAddRepo, std::function<void()> onClone,
                         QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so the text can wrap to it; with the horizontal bar
    // off, a wider content would be cut.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    // Made without a parent: setWidget() below takes ownership.
    auto* content = new QWidget;
    content->setObjectName(u"welcomeContent"_s);
    auto* stack = new QVBoxLayout(content);
    // With 40 on either side, the cards have their full 560 once the viewport is 640 wide.
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(28);

    auto* hero = new QVBoxLayout;
    hero->setSpacing(10);
    hero->addWidget(new AssetImage(u"Welcome"_s, QSize(200, 200), content), 0, Qt::AlignHCenter);
    auto* title = centredLabel(u"Run coding agents in parallel"_s, Fonts::ui(26, QFont::DemiBold), content);
    title->setObjectName(u"title"_s);
    hero->addWidget(title);
    auto* intro = centredLabel(u"Each workspace is its own git worktree and branch, so several agents can work on "
                              u"one repository at once. They run on your own Claude or ChatGPT plan; Quillmere "
                              u"never sees your login."_s,
                              TextStyles::font(TextStyle::body), content);
    intro->setObjectName(u"intro"_s);
    // A palette role, not a fixed colour, so the text follows the palette and restyle() need not
    // touch it.
    intro->setForegroundRole(QPalette::PlaceholderText);
    hero->addWidget(new MaxWidthBox(intro, kTextWidth, content));
    stack->addLayout(hero);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_open = new QPushButton(u"Open a Repository"_s, content);
    m_open->setObjectName(u"openRepository"_s);
    m_clone = new QPushButton(u"Clone from URL"_s, content);
    m_clone->setObjectName(u"cloneRepository"_s);
    setButtonKind(m_open, ButtonKind::prominent);
    for (QPushButton* button : {m_open, m_clone}) {
        // Keeps either button from becoming the default that Enter presses when the view sits in a
        // dialog.
        button->setAutoDefault(false);
        button->setMinimumHeight(kLargeControlHeight);
        button->setFont(TextStyles::font(TextStyle::body));
    }
    // Equal stretches before and after the pair keep it centred.
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(m_clone);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // Calling an empty std::function throws, so a missing callback makes the click do nothing. The
    // same holds for the clone button.
    connect(m_open, &QPushButton::clicked, this, [onAddRepo = std::move(onAddRepo)] {
        if (onAddRepo)
            onAddRepo();
    });
    connect(m_clone, &QPushButton::clicked, this, [onClone = std::move(onClone)] {
        if (onClone)
            onClone();
    });

    auto* cards = new QWidget(content);
    cards->setObjectName(u"agentCards"_s);
    auto* cardStack = new QVBoxLayout(cards);
    cardStack->setContentsMargins(0, 0, 0, 0);
    cardStack->setSpacing(10);
    // Always both agents, in their fixed order, whatever the default agent is.
    for (AgentKind agent : allCases<AgentKind>())
        cardStack->addWidget(new AgentCard(store, agent, cards));
    stack->addWidget(new MaxWidthBox(cards, kCardsWidth, content));
    // Takes up spare height, so the blocks stay together at the top of a tall window.
    stack->addStretch(1);

    // Comes after the layout is in place, since QScrollArea expects the widget's layout to be set
    // before it is handed over.
    setWidget(content);
    AppearanceFollower::follow(this, [this] { restyle(); });
    restyle();
}

void WelcomeView::restyle()
{
    // The icon goes first because it counts in the size hint measured below. Each minimum is the
    // current hint plus a constant, so repeated calls do not add up: a hint of 150 gives 162 here
    // however often this runs.
    m_open->setIcon(Icons::icon("folder"_sf, Qt::white));
    // The prominent button's label is padded by 6 more at either end than the plain one's.
    m_open->setMinimumWidth(0);
    m_open->setMinimumWidth(m_open->sizeHint().width() + 12);
    // The colour is resolved when the icon is made, so a change of appearance needs a new icon.
    m_clone->setIcon(Icons::icon("arrow.down.circle"_sf, Theme::text.resolve(this)));
    m_clone->setMinimumWidth(0);
    m_clone->setMinimumWidth(m_clone->sizeHint().width() + 16);
}
