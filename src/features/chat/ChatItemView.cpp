#include "features/chat/ChatItemView.h"

#include "features/chat/ChatRowStates.h"
#include "shared/components/SymbolView.h"
#include "features/chat/ToolCard.h"
#include "shared/components/TextStyles.h"
#include "shared/text/MarkdownParser.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/ControlPainter.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kBubblePixels = 13.5;
constexpr qreal kBubbleRadius = 14;
constexpr QMargins kBubblePadding{12, 8, 12, 8};
constexpr qreal kBubbleFill = 0.12;
constexpr qreal kBubbleOutline = 0.35;
constexpr qreal kErrorRadius = 10;
constexpr qreal kErrorFill = 0.10;
constexpr qreal kErrorOutline = 0.30;
constexpr qreal kSummaryPixels = 11;

// A layout keeps the sizes it measured until an event re-activates it, one level of
// nesting per turn of the event loop, and never while hidden; a row measured right
// after its content changed would report its old height. Drops every measure inside
// `row`, so that the next heightForWidth lays out the new content; the labels keep their
// own measures by width, so only what changed is laid out again.
void dropMeasures(QWidget* row)
{
    const QList<QWidget*> inside = row->findChildren<QWidget*>();
    for (QWidget* w : inside) {
        if (QLayout* layout = w->layout())
            layout->invalidate();
        w->updateGeometry();
    }
    if (QLayout* layout = row->layout())
        layout->invalidate();
}

// A tinted rounded box with a stronger outline of the same colour: the user's bubble
// and the error box.
class TintedBox : public QWidget {
public:
    TintedBox(ThemeColor tint, qreal radius, qreal fill, qreal outline, QWidget* parent)
        : QWidget(parent), m_tint(tint), m_radius(radius), m_fill(fill), m_outline(outline)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(Squircle::path(r, m_radius), m_tint.opacity(m_fill).resolve(this));
        p.fillPath(Squircle::innerStroke(r, m_radius, 1), m_tint.opacity(m_outline).resolve(this));
    }

private:
    ThemeColor m_tint;
    qreal m_radius;
    qreal m_fill;
    qreal m_outline;
};

// The bubble asks for the width of its longest line, so that a short message gets a
// small bubble and a long one wraps at the width the row leaves it. The label's own
// ideal width follows its last layout, which would keep a bubble narrow once it wrapped.
class Bubble : public TintedBox {
public:
    Bubble(RichTextLabel* text, QWidget* parent)
        : TintedBox(Theme::accent, kBubbleRadius, kBubbleFill, kBubbleOutline, parent), m_text(text)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kBubblePadding);
        layout->addWidget(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setNaturalWidth(const QString& text)
    {
        const QFontMetricsF metrics(m_text->font());
        qreal widest = 0;
        for (const QStringView line : QStringView(text).split(u'\n'))
            widest = qMax(widest, metrics.horizontalAdvance(line.toString()));
        // A pixel or two over the measured width keeps the layout from wrapping the last word.
        m_natural = int(std::ceil(widest)) + 2 + kBubblePadding.left() + kBubblePadding.right();
        updateGeometry();
    }

    QSize sizeHint() const override { return QSize(m_natural, heightForWidth(m_natural)); }
    // Its height follows the width it gets; measured at its narrowest it would lay the text
    // out at a width it never has.
    QSize minimumSizeHint() const override { return QSize(qMin(m_natural, 40), heightForWidth(m_natural)); }

private:
    RichTextLabel* m_text;
    int m_natural = 0;
};

class RevertButton : public QAbstractButton {
public:
    explicit RevertButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(ChatItemView::kRevertSide, ChatItemView::kRevertSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(ChatItemView::tr("Revert the workspace to before this message"));
        setAccessibleName(ChatItemView::tr("Revert to Before This Message…"));
    }

    bool isShown() const { return isVisible() && (m_shown || hasFocus()); }
    // Shown under the pointer, and while Tab has brought the focus here.
    void setShown(bool shown)
    {
        if (shown != m_shown) {
            m_shown = shown;
            update();
        }
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_shown && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::raised.resolve(this));
        p.drawEllipse(QRectF(rect()));
        const qreal box = Icons::boxForTextSize(11);
        Icons::paint(&p, QRectF((width() - box) / 2, (height() - box) / 2, box, box), "arrow.uturn.backward"_sf,
                     Theme::subtle.resolve(this), Icons::Weight::semibold);
        if (hasFocus())
            ControlPainter::focusRing(&p, rect(), Appearance::schemeOf(this), width() / 2.0, Theme::raised.resolve(this));
    }

private:
    bool m_shown = false;
};

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(0);
    }
    QSize sizeHint() const override { return QSize(0, 1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border.resolve(this)); }
};

RichTextLabel* textLabel(const QString& text, const QFont& font, const ThemeColor& color, QWidget* parent)
{
    auto* label = new RichTextLabel(parent);
    label->setFont(font);
    QTextCharFormat format;
    format.setFont(font);
    ThemedFormat::setForeground(format, color, label);
    label->setPlainText(text, format);
    return label;
}

void setLabelText(RichTextLabel* label, const QString& text, const ThemeColor& color)
{
    if (label->toPlainText() == text)
        return;
    QTextCharFormat format;
    format.setFont(label->font());
    ThemedFormat::setForeground(format, color, label);
    label->setPlainText(text, format);
    label->updateGeometry();
}

QHBoxLayout* rowLayout(QWidget* row, int leading, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(leading, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QFont userFont()
{
    return Fonts::ui(kBubblePixels);
}

} // namespace

ChatItemView::ChatItemView(const ChatItem& item, AgentKind agent, bool canRevert, ChatRowStates* states,
                           QWidget* parent)
    : QWidget(parent), m_item(item), m_agent(agent), m_canRevert(canRevert), m_states(states)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

void ChatItemView::setItem(const ChatItem& item, AgentKind agent, bool canRevert)
{
    const bool kindChanged = item.kind != m_item.kind;
    const bool otherItem = item.id != m_item.id;
    m_item = item;
    m_agent = agent;
    m_canRevert = canRevert;
    if (kindChanged || (otherItem && m_item.kind == ChatItem::Kind::assistant)) {
        // Block choices belong to the item whose blocks they were made in.
        rebuild();
        return;
    }
    refresh();
}

void ChatItemView::setResultAwaited(bool awaited)
{
    m_resultAwaited = awaited;
    if (m_card)
        m_card->setResultAwaited(awaited);
}

void ChatItemView::rebuild()
{
    delete m_content;
    m_content = nullptr;
    m_revert = nullptr;
    m_text = nullptr;
    m_summary = nullptr;
    m_badge = nullptr;
    m_markdown = nullptr;
    m_card = nullptr;
    m_parsed = false;
    switch (m_item.kind) {
    case ChatItem::Kind::user: m_content = makeUser(); break;
    case ChatItem::Kind::assistant: m_content = makeAssistant(); break;
    case ChatItem::Kind::tool: m_content = makeTool(); break;
    case ChatItem::Kind::notice: m_content = makeNotice(); break;
    case ChatItem::Kind::error: m_content = makeError(); break;
    case ChatItem::Kind::summary: m_content = makeSummary(); break;
    }
    layout()->addWidget(m_content);
    refresh();
}

void ChatItemView::refresh()
{
    switch (m_item.kind) {
    case ChatItem::Kind::user:
        setLabelText(m_text, m_item.text, Theme::text);
        static_cast<Bubble*>(m_text->parentWidget())->setNaturalWidth(m_item.text);
        updateRevertButton();
        break;
    case ChatItem::Kind::assistant:
        m_badge->setAgent(m_agent);
        setAnswer();
        break;
    case ChatItem::Kind::tool: m_card->setItem(m_item); break;
    case ChatItem::Kind::notice: setLabelText(m_text, m_item.text, Theme::subtle); break;
    case ChatItem::Kind::error: setLabelText(m_text, m_item.text, Theme::text); break;
    case ChatItem::Kind::summary: m_summary->setText(summaryLine(m_item.text)); break;
    }
    dropMeasures(this);
    updateGeometry();
}

QWidget* ChatItemView::makeUser()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, 0, 8);
    layout->addSpacerItem(new QSpacerItem(kBubbleMinimumLead, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    m_revert = new RevertButton(row);
    connect(m_revert, &QAbstractButton::clicked, this, [this] { emit revertRequested(m_item.id); });
    layout->addWidget(m_revert, 0, Qt::AlignTop);
    m_text = textLabel({}, userFont(), Theme::text, nullptr);
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showBubbleMenu(m_text->mapToGlobal(pos)); });
    auto* bubble = new Bubble(m_text, row);
    bubble->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bubble, &QWidget::customContextMenuRequested, this,
            [this, bubble](const QPoint& pos) { showBubbleMenu(bubble->mapToGlobal(pos)); });
    layout->addWidget(bubble, 0, Qt::AlignTop);
    return row;
}

QWidget* ChatItemView::makeAssistant()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, 0, 12);
    m_badge = new AgentBadge(m_agent, 22, false, row);
    layout->addWidget(m_badge, 0, Qt::AlignTop);
    m_markdown = new MarkdownView({}, row);
    layout->addWidget(m_markdown, 1);
    connect(m_markdown, &MarkdownView::blockChoicesChanged, this, [this] {
        if (m_states)
            m_states->setBlockChoices(m_item.id, m_markdown->blockChoices());
    });
    return row;
}

void ChatItemView::setAnswer()
{
    // Answers do not change once written: parse once per text.
    if (m_parsed && m_parsedText == m_item.text)
        return;
    m_parsed = true;
    m_parsedText = m_item.text;
    m_markdown->setBlocks(MarkdownParser::parse(m_item.text));
    if (m_states)
        m_markdown->applyBlockChoices(m_states->blockChoices(m_item.id));
}

QWidget* ChatItemView::makeTool()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, kIndent, 0);
    m_card = new ToolCard(m_item, m_states, row);
    m_card->setResultAwaited(m_resultAwaited);
    layout->addWidget(m_card);
    return row;
}

QWidget* ChatItemView::makeNotice()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, kIndent, 6);
    const qreal pixels = TextStyles::pixels(TextStyle::caption);
    layout->addWidget(new SymbolView("info.circle"_sf, Theme::subtle, pixels, Icons::Weight::regular, row), 0,
                      Qt::AlignTop);
    m_text = textLabel({}, TextStyles::font(TextStyle::caption), Theme::subtle, row);
    layout->addWidget(m_text, 1);
    return row;
}

QWidget* ChatItemView::makeError()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, kIndent, 0);
    auto* box = new TintedBox(Theme::warning, kErrorRadius, kErrorFill, kErrorOutline, row);
    auto* inside = new QHBoxLayout(box);
    inside->setContentsMargins(12, 10, 12, 10);
    inside->setSpacing(10);
    const qreal pixels = TextStyles::pixels(TextStyle::callout);
    inside->addWidget(new SymbolView("exclamationmark.triangle.fill"_sf, Theme::warning, pixels,
                                     Icons::Weight::regular, box),
                      0, Qt::AlignTop);
    m_text = textLabel({}, TextStyles::font(TextStyle::callout), Theme::text, box);
    inside->addWidget(m_text, 1);
    layout->addWidget(box);
    return row;
}

QWidget* ChatItemView::makeSummary()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, 0, 10);
    layout->addWidget(new Hairline(row), 1, Qt::AlignVCenter);
    auto* label = new QWidget(row);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(4);
    labelLayout->addWidget(
        new SymbolView("checkmark.circle.fill"_sf, Theme::subtle, kSummaryPixels, Icons::Weight::medium, label), 0,
        Qt::AlignVCenter);
    m_summary = new QLabel(label);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(Fonts::ui(kSummaryPixels, QFont::Medium));
    // Kept at its ideal size: never cut, never wrapped.
    m_summary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TextColor::set(m_summary, Theme::subtle);
    labelLayout->addWidget(m_summary);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(new Hairline(row), 1, Qt::AlignVCenter);
    return row;
}

void ChatItemView::updateRevertButton()
{
    if (!m_revert)
        return;
    // A row that can revert keeps the button's place, so that hovering never rewraps
    // the bubble or changes the row's height.
    QSizePolicy policy = m_revert->sizePolicy();
    policy.setRetainSizeWhenHidden(m_canRevert);
    m_revert->setSizePolicy(policy);
    // Present (so that Tab reaches it) wherever a revert is possible, drawn only under the
    // pointer or with the focus.
    m_revert->setVisible(m_canRevert);
    static_cast<RevertButton*>(m_revert)->setShown(m_hovering);
}

QString ChatItemView::summaryLine(const QString& summary) { return tr("Done · ") + summary; }

bool ChatItemView::showsRevert() const
{
    return m_revert && static_cast<RevertButton*>(m_revert)->isShown();
}

QMenu* ChatItemView::bubbleMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (m_canRevert)
        menu->addAction(tr("Revert to Before This Message…"), this, [this] { emit revertRequested(m_item.id); });
    menu->addAction(tr("Copy"), this, &ChatItemView::copyText);
    return menu;
}

void ChatItemView::showBubbleMenu(const QPoint& globalPos)
{
    QMenu* menu = bubbleMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void ChatItemView::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey || m_item.kind != ChatItem::Kind::user || !m_text) {
        QWidget::keyPressEvent(event);
        return;
    }
    QMenu* menu = bubbleMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // From the keyboard the first entry is already chosen: Return takes it.
    menu->setActiveAction(menu->actions().value(0));
    menu->popup(m_text->mapToGlobal(QPoint(m_text->width() / 3, m_text->height() / 2)));
    event->accept();
}

void ChatItemView::copyText() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_item.text);
}

void ChatItemView::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    updateRevertButton();
    QWidget::enterEvent(event);
}

void ChatItemView::leaveEvent(QEvent* event)
{
    m_hovering = false;
    updateRevertButton();
    QWidget::leaveEvent(event);
}

int ChatItemView::heightForWidth(int width) const
{
    // The layouts ask every text for its size before they hand out widths; told the width
    // first, an answer's text is laid out once, at the width it will be drawn at.
    if (m_markdown && m_badge) {
        const auto* row = m_markdown->parentWidget();
        const QMargins m = row->layout()->contentsMargins();
        m_markdown->setExpectedWidth(width - m.left() - m.right() - m_badge->sizeHint().width()
                                     - row->layout()->spacing());
    }
    // Rows without wrapping text have a fixed height, which the layout gives as -1 here.
    const int height = QWidget::heightForWidth(width);
    return height >= 0 ? height : sizeHint().height();
}
