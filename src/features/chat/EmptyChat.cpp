/*
 * Shows what a chat offers before its first prompt: a picture, a headline, a line about the
 * workspace, and below them either starter prompts or an agent card. Clicking a prompt sends its
 * text straight to the store under the current chat's id. refresh() rewrites the texts and
 * refreshCard() chooses between grid and card; store signals and setChat() lead to one or both.
 * Heights follow widths: the grid asks each button how tall it is at the column width, then gives
 * a whole row the tallest answer.
 */
#include "features/chat/EmptyChat.h"

#include "core/appstore/AppStore.h"
#include "features/agents/AgentCard.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/components/MaxWidthBox.h"
#include "shared/components/TextStyles.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/AccentGlow.h"
#include "shared/theme/AssetImage.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPadding = 12;
constexpr int kGap = 10;
constexpr qreal kRadius = 10;
constexpr qreal kArrowText = 11;

// One starter prompt: the whole padded card takes the click.
class PromptButton : public QAbstractButton {
public:
    PromptButton(const QString& prompt, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(prompt);
        setFont(TextStyles::font(TextStyle::callout));
        setCursor(Qt::PointingHandCursor);
        // A click does not take the focus, so it does not bring up the focus ring that
        // paintEvent() draws.
        setFocusPolicy(Qt::TabFocus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The grid asks again at every pass of a layout, and wrapping the text is the cost.
        if (const auto it = m_heights.constFind(width); it != m_heights.cend())
            return it.value();
        // Must measure with the same width, wrapping and font that paintEvent() draws with, or the
        // text would wrap differently and outgrow its card.
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, textWidth(width), 10000),
                                                        Qt::TextWordWrap | Qt::AlignLeft, text());
        const int height = std::max(bounds.height(), int(arrowBox())) + 2 * kPadding;
        // The key is the width alone, so a change of text after this would need the cache cleared
        // as well, as a change of font does.
        m_heights.insert(width, height);
        return height;
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            m_heights.clear();
        QAbstractButton::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QColor fill = Theme::surface.resolve(this);
        // The press is tested first: a pressed card is normally under the mouse too, and would
        // otherwise get only the weaker hover shade.
        if (isDown())
            fill = fill.darker(108);
        else if (underMouse())
            fill = fill.darker(103);
        p.fillPath(Squircle::path(r, kRadius), fill);
        const bool ring = hasFocus();
        p.fillPath(Squircle::innerStroke(r, kRadius, ring ? 2 : 1),
                   ring ? Theme::accent.resolve(this) : Theme::border.resolve(this));
        p.setPen(Theme::text.resolve(this));
        p.setFont(font());
        // The grid may make the card taller than its own text needs, so the text is centred in
        // whatever height there is.
        const int tw = textWidth(width());
        p.drawText(QRect(kPadding, kPadding, tw, height() - 2 * kPadding),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());
        const qreal box = arrowBox();
        Icons::paint(&p, QRectF(width() - kPadding - box, (height() - box) / 2, box, box), "arrow.up.right"_sf,
                     Theme::subtle.resolve(this));
    }
    void enterEvent(QEnterEvent* event) override
    {
        // paintEvent() reads underMouse() for the fill, so entering and leaving both have to ask
        // for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    static qreal arrowBox() { return Icons::boxForTextSize(kArrowText); }
    // What is left beside the arrow: both paddings, a gap of 4 and the arrow's box come off. With
    // a box of 13.2, rounded up to 14, a card 200 wide leaves 200 - 24 - 4 - 14 = 158. The floor
    // of 1 keeps a very narrow card from asking for a negative width.
    static int textWidth(int width) { return std::max(1, width - 2 * kPadding - 4 - int(std::ceil(arrowBox()))); }

    // Its text and font are set once; a change of font starts over.
    mutable QHash<int, int> m_heights;
};

} // namespace

// The prompts in as many equal columns as the width holds; rows as tall as their
// tallest cell.
class EmptyChat::StarterGrid : public QWidget {
public:
    explicit StarterGrid(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"starterGrid"_s);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (const QString& prompt : EmptyChat::prompts())
            buttons << new PromptButton(prompt, this);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(kGridWidth, heightForWidth(kGridWidth)); }
    // A zero minimum lets a layout make the grid narrower than its hint; place() then works with
    // the width it gets.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

    QList<QAbstractButton*> buttons;

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Measures and lays out in one routine, so the height reported to the layout and the geometry
    // set on resize cannot drift apart. Without apply it moves nothing.
    int place(int width, bool apply) const
    {
        const int columns = EmptyChat::columns(width);
        // The column count must be at least 1, as it divides here and steps the loop below. Two
        // columns in 520 give (520 - 10) / 2 = 255 each, the second starting at 265.
        const int cell = std::max(1, (width - (columns - 1) * kGap) / columns);
        int y = 0;
        for (int start = 0; start < buttons.size(); start += columns) {
            int rowHeight = 0;
            for (int i = start; i < std::min(start + columns, int(buttons.size())); ++i)
                rowHeight = std::max(rowHeight, buttons[i]->heightForWidth(cell));
            for (int i = start; apply && i < std::min(start + columns, int(buttons.size())); ++i)
                buttons[i]->setGeometry((i - start) * (cell + kGap), y, cell, rowHeight);
            y += rowHeight + kGap;
        }
        // Each row added a gap after itself, so the last one comes off: two rows of 58 reach 136
        // and return 126. With no buttons the result is 0, not -10.
        return std::max(0, y - kGap);
    }
};

EmptyChat::EmptyChat(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspace(std::move(workspace))
    , m_chat(std::move(chat))
{
    setObjectName(u"emptyChat"_s);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 36, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(new AssetImage(u"Assistant"_s, QSize(150, 150), this), 0, Qt::AlignHCenter);

    m_headline = new QLabel(this);
    m_headline->setObjectName(u"headline"_s);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setAlignment(Qt::AlignHCenter);
    m_headline->setFont(Fonts::ui(22, QFont::DemiBold));
    stack->addWidget(m_headline);

    m_explanation = new RichTextLabel;
    m_explanation->setObjectName(u"explanation"_s);
    // Set as the document's default, so the text that refresh() rebuilds is centred without block
    // formats of its own.
    QTextOption option = m_explanation->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    m_explanation->document()->setDefaultTextOption(option);
    stack->addWidget(new MaxWidthBox(m_explanation, kTextWidth, this));

    m_grid = new StarterGrid(nullptr);
    // The prompt is captured now but the chat id is read at the click, so after setChat() the same
    // buttons send to the new chat.
    for (QAbstractButton* button : m_grid->buttons)
        connect(button, &QAbstractButton::clicked, this,
                [this, prompt = button->text()] { m_store.send(prompt, m_chat.id, false); });
    auto* gridHolder = new QWidget;
    auto* gridPad = new QVBoxLayout(gridHolder);
    gridPad->setContentsMargins(0, 6, 0, 0);
    gridPad->addWidget(m_grid);
    m_gridBox = new MaxWidthBox(gridHolder, kGridWidth, this);
    stack->addWidget(m_gridBox);
    stack->addStretch(1);

    accentGlow(this, 0.12);
    connect(&m_store, &AppStore::statusesChanged, this, [this](AgentKind agent) {
        if (agent == m_chat.agent)
            refreshCard();
    });
    connect(&m_store, &AppStore::reposChanged, this, &EmptyChat::refresh);
    AppearanceFollower::follow(this, [this] { refresh(); });
    // These come last because they fill widgets built above, and refreshCard() looks up m_gridBox
    // in the layout.
    refresh();
    refreshCard();
}

QStringList EmptyChat::prompts()
{
    return {u"Explain how this codebase is organised"_s, u"Find and fix a bug in the main flow"_s,
            u"Add tests for the most important module"_s, u"Make the UI feel more polished"_s};
}

void EmptyChat::setChat(const Workspace& workspace, const ChatTab& chat)
{
    // Compared before m_chat is overwritten; afterwards the two would always match and the old
    // agent's card would stay.
    const bool agentChanged = chat.agent != m_chat.agent;
    m_workspace = workspace;
    m_chat = chat;
    refresh();
    if (agentChanged)
        refreshCard();
}

QString EmptyChat::headline() const
{
    return m_headline->text();
}

QList<QAbstractButton*> EmptyChat::promptButtons() const
{
    // isHidden() tells whether the grid was hidden explicitly. isVisible() would also be false
    // while the window itself is not shown.
    return m_gridBox->isHidden() ? QList<QAbstractButton*>{} : m_grid->buttons;
}

int EmptyChat::gridColumns() const
{
    return columns(m_grid->width());
}

void EmptyChat::refresh()
{
    m_headline->setText(u"What should "_s + agentDisplayName(m_chat.agent) + u" build?"_s);

    // Names and branches may hold markup characters: the text is built from formats.
    const std::optional<Repo> repo = m_store.repo(m_workspace.repoID);
    QTextCharFormat plain;
    plain.setFont(TextStyles::font(TextStyle::body));
    ThemedFormat::setForeground(plain, Theme::subtle, this);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    m_explanation->clear();
    // For repo "shop", branch "fix-nav" and base "main" this reads "It works in its own copy of
    // shop on fix-nav, branched from main." A repo the store does not know becomes "the
    // repository".
    m_explanation->appendText(u"It works in its own copy of "_s + (repo ? repo->name : u"the repository"_s) + u" on "_s,
                              plain);
    m_explanation->appendText(m_workspace.branch, bold);
    m_explanation->appendText(u", branched from "_s + m_workspace.baseBranch
                                  + u". Your other workspaces aren't affected."_s,
                              plain);
    m_explanation->updateGeometry();
}

void EmptyChat::refreshCard()
{
    // Only a known status that is not signed in shows the card; before the first probe
    // the prompts are offered.
    const std::optional<AgentStatus> status = m_store.agentStatus(m_chat.agent);
    const bool showCard = status && !status->signedIn;
    // A card belongs to one agent, so a change of agent replaces it even when the new one needs a
    // card too. For the same agent the existing card is kept.
    if (m_card && (!showCard || m_card->agent() != m_chat.agent)) {
        delete m_cardBox;
        m_cardBox = nullptr;
        // The card sits inside the deleted box, so its pointer has to be cleared too; the next
        // call would otherwise read it.
        m_card = nullptr;
    }
    if (showCard && !m_card) {
        m_card = new AgentCard(m_store, m_chat.agent);
        auto* holder = new QWidget;
        auto* pad = new QVBoxLayout(holder);
        pad->setContentsMargins(0, 6, 0, 0);
        pad->addWidget(m_card);
        m_cardBox = new MaxWidthBox(holder, kTextWidth, this);
        auto* stack = static_cast<QVBoxLayout*>(layout());
        // Goes in just before the grid's box, which stays in the layout while hidden and so marks
        // the place.
        stack->insertWidget(stack->indexOf(m_gridBox), m_cardBox);
    }
    // The grid is hidden rather than deleted, so its buttons and their connections are still there
    // when the agent is signed in.
    m_gridBox->setVisible(!showCard);
    updateGeometry();
}
