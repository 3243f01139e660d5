/*
 * Builds the row of controls under the chat editor and keeps it in step with the chat, the run
 * state and the width it is given. Menu picks go to the store or the user defaults, while attach,
 * plan and send presses leave as signals. New state comes back through setChat, setRunning,
 * setBlank and setPlan, and through the defaults' changed signal. Each update that can alter the
 * row's width ends in applyFit, which chooses between the full row, the row without its key hint,
 * and icons alone. That choice is held in m_fit, which the measuring and the tooltips both read.
 */
#include "features/chat/ComposerControls.h"

#include "core/agents/AgentSettings.h"
#include "core/appstore/AppStore.h"
#include "features/chat/ModelPresets.h"
#include "platform/UserDefaults.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Chip.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A borderless button that shows a widget as its label; a menu, when set, opens on press.
// Painted by hand so that the style draws no frame and no menu arrow of its own.
class LabelButton : public QToolButton {
public:
    LabelButton(QWidget* label, QWidget* parent)
        : QToolButton(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(label);
        // The label lies over the whole button, so without this it would take the hover and the
        // presses meant for the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The highlight has to follow the label's outline: a chip gets a capsule, any other label
        // a rounded rectangle.
        m_capsule = qobject_cast<Chip*>(label) != nullptr;
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setPopupMode(QToolButton::InstantPopup);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The button has no text or icon of its own, so its size comes from the layout around the
    // label. That layout caches its hint, which is why applyFit invalidates it before measuring.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints just the hover or press tint and the focus ring, without calling the base class. The
    // label is a child widget and is drawn afterwards, on top of the tint.
    void paintEvent(QPaintEvent*) override
    {
        // Down also while its menu is open, so the chip stays marked as the menu's owner.
        const bool pointed = isEnabled() && (isDown() || underMouse());
        if (!hasFocus() && !pointed)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (pointed) {
            const ColorScheme scheme = Appearance::schemeOf(this);
            QPainterPath shape;
            if (m_capsule)
                shape = Squircle::capsule(rect());
            else
                shape.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(shape, isDown() ? ControlColors::pressedTint(scheme) : ControlColors::hoverTint(scheme));
        }
        if (hasFocus()) {
            QPen pen(Theme::accent.opacity(0.6).resolve(this), 1);
            p.setPen(pen);
            p.drawPath(Squircle::innerStroke(rect(), 6, 1));
        }
    }

private:
    bool m_capsule = false;
};

// The capsule outline over the plan chip while plan mode is on.
class CapsuleOutline : public QWidget {
public:
    explicit CapsuleOutline(QWidget* parent)
        : QWidget(parent)
    {
        // The outline covers the button, so it has to let clicks through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout manages this widget. It watches its parent's resizes instead and copies the
        // new size.
        parent->installEventFilter(this);
    }
    // A plain field: whoever changes it must also call update(), as setPlan does.
    bool on = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // Keeps the outline above the chip, which is a sibling in the same button.
            raise();
        }
        // The event is merely observed; returning true would keep the resize from reaching the
        // button.
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!on)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Squircle::innerStroke(rect(), height() / 2.0, 1), Theme::accent.opacity(0.6).resolve(this));
    }
};

// The round buttons at the end of the row.
class CircleButton : public QAbstractButton {
public:
    enum class Fill { gradient, stop, grey };

    CircleButton(QString symbol, qreal symbolSize, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
        , m_symbolSize(symbolSize)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(30, 30);
    }

    void setFill(Fill fill)
    {
        m_fill = fill;
        update();
    }
    Fill fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QColor symbol = Qt::white;
        switch (m_fill) {
        case Fill::gradient: {
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, Theme::accentAlt.resolve(this));
            g.setColorAt(1, Theme::accent.resolve(this));
            p.setBrush(g);
            break;
        }
        case Fill::stop:
            p.setBrush(Theme::removed.opacity(0.9).resolve(this));
            break;
        case Fill::grey:
            p.setBrush(Theme::raised.resolve(this));
            symbol = Theme::subtle.resolve(this);
            break;
        }
        p.setPen(Qt::NoPen);
        p.drawEllipse(box);
        // The symbol is drawn in a square of this side around the circle's centre, so a larger
        // text size grows it evenly in all directions.
        const qreal side = Icons::boxForTextSize(m_symbolSize);
        Icons::paint(&p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), m_symbol,
                     symbol, Icons::Weight::bold);
        if (hasFocus()) {
            p.setPen(QPen(Theme::accent.opacity(0.6).resolve(this), 1.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half the pen width, so the ring stays inside the widget: on a 30 px
            // button the ellipse runs from 0.75 to 29.25 and the 1.5 px stroke covers 0 to 30.
            p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }

private:
    QString m_symbol;
    qreal m_symbolSize;
    Fill m_fill = Fill::gradient;
};

// Reads the setting afresh on each call, so no copy can go stale. Any stored value other than
// "edits" counts as full access.
AccessMode storedAccess()
{
    return UserDefaults::standard().stringValue(AgentSettings::accessKey) == u"edits" ? AccessMode::edits
                                                                                      : AccessMode::full;
}

QString accessTitle(AccessMode mode) { return mode == AccessMode::edits ? u"Edits only"_s : u"Full access"_s; }
QString accessSymbol(AccessMode mode) { return mode == AccessMode::edits ? "pencil"_sf : "bolt.fill"_sf; }
ThemeColor accessTint(AccessMode mode) { return mode == AccessMode::edits ? Theme::subtle : Theme::warning; }

} // namespace

// The order of the build calls is the order of the controls from left to right. All of them must
// run before the update calls, because updateAgent and updateAccess reach updateToolTips, which
// touches the agent, access, plan and model buttons together.
ComposerControls::ComposerControls(AppStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    buildAgentMenu(row);
    buildAccessMenu(row);
    buildPlanToggle(row);
    buildModelMenu(row);
    buildAttachButton(row);
    // The stretch takes up the spare width, which pushes the hint and the round buttons to the
    // right edge.
    row->addStretch(1);
    buildTurnControls(row);

    recolour();
    updateAgent();
    updateAccess();
    updateButtons();
    setPlan(false);
}

void ComposerControls::buildAgentMenu(QHBoxLayout* row)
{
    auto* agentLabel = new QWidget(this);
    auto* agentRow = new QHBoxLayout(agentLabel);
    agentRow->setContentsMargins(0, 0, 0, 0);
    agentRow->setSpacing(6);
    m_badge = new AgentBadge(AgentKind::claude, 16, false, agentLabel);
    m_agentTitle = new QLabel(agentLabel);
    m_agentTitle->setTextFormat(Qt::PlainText);
    m_agentTitle->setFont(Fonts::ui(12, QFont::Medium));
    m_agentChevron = new QLabel(agentLabel);
    agentRow->addWidget(m_badge);
    agentRow->addWidget(m_agentTitle);
    agentRow->addWidget(m_agentChevron);
    m_agent = new LabelButton(agentLabel, this);
    auto* agentMenu = new QMenu(m_agent);
    // Checkable in one group, so that the menu marks the agent in force and a screen reader
    // hears it as checked.
    auto* choices = new QActionGroup(agentMenu);
    for (AgentKind kind : {AgentKind::claude, AgentKind::codex}) {
        // The action reads m_chat.id when it is triggered, not when the menu is built, so it
        // applies to the chat last given to setChat. The title and badge change when the chat
        // comes back through setChat.
        QAction* action =
            agentMenu->addAction(agentDisplayName(kind), this, [this, kind] { m_store.setAgent(m_chat.id, kind); });
        action->setCheckable(true);
        // updateAgent compares this number with the chat's agent to decide which entry is checked.
        action->setData(int(kind));
        choices->addAction(action);
    }
    m_agent->setMenu(agentMenu);
    row->addWidget(m_agent);
}

void ComposerControls::buildAccessMenu(QHBoxLayout* row)
{
    m_accessChip = new Chip({}, std::nullopt, Theme::subtle, false, this);
    m_access = new LabelButton(m_accessChip, this);
    auto* accessMenu = new QMenu(m_access);
    auto* choices = new QActionGroup(accessMenu);
    for (AccessMode mode : {AccessMode::edits, AccessMode::full}) {
        QAction* action =
            accessMenu->addAction(Icons::icon(accessSymbol(mode), Theme::subtle), accessTitle(mode), this, [mode] {
                // Only the setting is written here. The chip follows through the changed signal
                // connected below, so a change made elsewhere shows up the same way.
                UserDefaults::standard().setValue(AgentSettings::accessKey, rawValue(mode));
            });
        action->setCheckable(true);
        action->setData(int(mode));
        choices->addAction(action);
    }
    m_access->setMenu(accessMenu);
    row->addWidget(m_access);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == AgentSettings::accessKey)
            updateAccess();
    });
}

void ComposerControls::buildPlanToggle(QHBoxLayout* row)
{
    m_planChip = new Chip(u"Plan"_s, "list.bullet.clipboard"_sf, Theme::subtle, false, this);
    auto* planButton = new LabelButton(m_planChip, this);
    // This button has no menu and acts on clicked, so the constructor's instant popup mode is
    // replaced.
    planButton->setPopupMode(QToolButton::DelayedPopup);
    auto* outline = new CapsuleOutline(planButton);
    // setPlan finds the outline by this name, so the two strings must stay the same.
    outline->setObjectName(u"planOutline"_s);
    m_plan = planButton;
    // A click just reports the wish to toggle. The chip keeps its look until setPlan is called.
    connect(m_plan, &QAbstractButton::clicked, this, &ComposerControls::planToggled);
    row->addWidget(m_plan);
}

// Filled as it opens, so that a model set in the settings shows at once.
void ComposerControls::buildModelMenu(QHBoxLayout* row)
{
    m_modelChip = new Chip(u"Default model"_s, "cpu"_sf, Theme::subtle, false, this);
    m_model = new LabelButton(m_modelChip, this);
    m_modelMenu = new QMenu(m_model);
    connect(m_modelMenu, &QMenu::aboutToShow, this, &ComposerControls::fillModelMenu);
    m_model->setMenu(m_modelMenu);
    row->addWidget(m_model);
}

void ComposerControls::buildAttachButton(QHBoxLayout* row)
{
    auto* attach = new QToolButton(this);
    attach->setAutoRaise(true);
    attach->setCursor(Qt::PointingHandCursor);
    attach->setToolTip(u"Attach files or images (or drop / paste them)"_s);
    attach->setAccessibleName(u"Attach files or images"_s);
    // The icon itself is set in recolour, since its colour depends on the palette.
    const int clip = int(Icons::boxForTextSize(12));
    attach->setIconSize({clip, clip});
    m_attach = attach;
    connect(m_attach, &QAbstractButton::clicked, this, &ComposerControls::attachRequested);
    row->addWidget(m_attach);
}

// The key hint and the queue, stop and send buttons at the row's right end.
void ComposerControls::buildTurnControls(QHBoxLayout* row)
{
    m_hint = new QLabel(this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(Fonts::ui(11));
    row->addWidget(m_hint);

    auto* queue = new CircleButton("text.append"_sf, 12, this);
    queue->setToolTip(u"Queue this message for when the current turn finishes"_s);
    queue->setAccessibleName(u"Queue this message"_s);
    m_queue = queue;
    // Queue and send emit the same signal. updateButtons shows the queue button while a turn runs
    // and the send button otherwise, so the running state tells the two cases apart.
    connect(m_queue, &QAbstractButton::clicked, this, &ComposerControls::sendRequested);
    row->addWidget(m_queue);

    auto* stop = new CircleButton("stop.fill"_sf, 11, this);
    stop->setFill(CircleButton::Fill::stop);
    stop->setToolTip(u"Stop"_s);
    stop->setAccessibleName(u"Stop"_s);
    m_stop = stop;
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_store.stop(m_chat.id); });
    row->addWidget(m_stop);

    auto* send = new CircleButton("arrow.up"_sf, 13, this);
    send->setToolTip(u"Send"_s);
    send->setAccessibleName(u"Send"_s);
    m_send = send;
    connect(m_send, &QAbstractButton::clicked, this, &ComposerControls::sendRequested);
    row->addWidget(m_send);
}

// Takes a copy of the chat, which the menu actions and the stop button read later. The model
// chip's text must be set before updateToolTips, which quotes it. The second applyFit is needed
// because the one inside updateAgent measured the row with the old model name.
void ComposerControls::setChat(const ChatTab& chat)
{
    m_chat = chat;
    updateAgent();
    m_modelChip->setText(chat.model.value_or(u"Default model"_s));
    m_model->updateGeometry();
    updateGeometry();
    updateToolTips();
    applyFit();
}

void ComposerControls::setRunning(bool running)
{
    m_running = running;
    updateButtons();
}

void ComposerControls::setBlank(bool blank)
{
    // An unchanged value returns here, which spares the row a new measurement on repeated calls.
    if (blank == m_blank)
        return;
    m_blank = blank;
    updateButtons();
}

void ComposerControls::setPlan(bool plan)
{
    m_planOn = plan;
    m_planChip->setTint(plan ? Theme::accent : Theme::subtle);
    // CapsuleOutline has no Q_OBJECT of its own, so it is looked up as a QWidget by name and then
    // cast. The name must therefore belong to a CapsuleOutline and nothing else inside this
    // button.
    auto* outline = static_cast<CapsuleOutline*>(m_plan->findChild<QWidget*>(u"planOutline"_s));
    outline->on = plan;
    outline->update();
}

// Asks whether the chevron was explicitly hidden rather than whether it is on screen, so the
// answer also holds before the window is shown.
bool ComposerControls::agentIndicatorShown() const { return !m_agentChevron->isHidden(); }

void ComposerControls::updateAgent()
{
    // Once the chat has a session its agent is fixed: the chevron goes and the button is disabled,
    // so its menu can't be opened.
    const bool locked = m_chat.sessionID.has_value();
    const QString title = agentDisplayName(m_chat.agent);
    m_badge->setAgent(m_chat.agent);
    m_agentTitle->setText(title);
    m_agentChevron->setVisible(!locked);
    m_agent->setEnabled(!locked);
    for (QAction* action : m_agent->menu()->actions())
        action->setChecked(action->data().toInt() == int(m_chat.agent));
    updateToolTips();
    applyFit();
}

void ComposerControls::updateAccess()
{
    const AccessMode mode = storedAccess();
    m_accessChip->setText(accessTitle(mode));
    m_accessChip->setSymbol(accessSymbol(mode));
    m_accessChip->setTint(accessTint(mode));
    for (QAction* action : m_access->menu()->actions())
        action->setChecked(action->data().toInt() == int(mode));
    m_access->updateGeometry();
    updateToolTips();
    applyFit();
}

// While running, stop is shown, joined by queue if there is something to send. When idle, send is
// shown alone, grey and disabled for a blank draft. The hint's text and the set of visible buttons
// both change the row's width, hence the applyFit at the end.
void ComposerControls::updateButtons()
{
    m_hint->setText(m_running ? u"Ctrl+. to stop"_s : u"Enter to send · Shift+Enter for a new line"_s);
    m_queue->setVisible(m_running && !m_blank);
    m_stop->setVisible(m_running);
    m_send->setVisible(!m_running);
    m_send->setEnabled(!m_blank);
    static_cast<CircleButton*>(m_send)->setFill(m_blank ? CircleButton::Fill::grey : CircleButton::Fill::gradient);
    applyFit();
}

void ComposerControls::fillModelMenu()
{
    // clear() removes the actions but not the group, which is a separate child of the menu.
    // Without this delete, each opening would leave another group behind. On the first opening
    // nothing is found, and deleting null does nothing.
    delete m_modelMenu->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
    m_modelMenu->clear();
    // The model in force is checked; one the list no longer offers leaves every entry clear.
    auto* choices = new QActionGroup(m_modelMenu);
    const auto addChoice = [this, choices](const QString& label, bool current, std::function<void()> choose) {
        QAction* action = m_modelMenu->addAction(label, this, std::move(choose));
        action->setCheckable(true);
        action->setChecked(current);
        choices->addAction(action);
    };
    // No model on the chat means the default, so this entry is checked when the optional is empty
    // and clears the model when chosen.
    addChoice(u"Default"_s, !m_chat.model, [this] { m_store.setModel(m_chat.id, std::nullopt); });
    m_modelMenu->addSeparator();
    for (const QString& name : ModelPresets::models(m_chat.agent)) {
        // Plain text: an action's text is never markup, but "&" would become a mnemonic.
        QString label = name;
        // Only the label is escaped: a name "a&b" becomes "a&&b", which the menu shows as "a&b",
        // while the lambda passes the unchanged name to the store.
        label.replace(u'&', u"&&"_s);
        addChoice(label, m_chat.model == name, [this, name] { m_store.setModel(m_chat.id, name); });
    }
}

// The paperclip and the chevron are rendered with their colour baked in, so they must be made
// again when the palette changes. The hand-painted buttons need no such step, as they resolve
// their colours at each paint.
void ComposerControls::recolour()
{
    const QColor subtle = Theme::subtle.resolve(this);
    static_cast<QToolButton*>(m_attach)->setIcon(Icons::icon(u"paperclip"_s, subtle, Icons::Weight::medium));
    m_agentChevron->setPixmap(Icons::pixmap(u"chevron.down"_s, subtle, Icons::boxForTextSize(9)));
    TextColor::set(m_hint, Theme::subtle);
    TextColor::set(m_agentTitle, Theme::text);
}

// Depends on the chat, the stored access mode, the model chip's text and m_fit, so it has to run
// again after a change to any of them.
void ComposerControls::updateToolTips()
{
    const bool locked = m_chat.sessionID.has_value();
    const QString agent = agentDisplayName(m_chat.agent);
    const AccessMode mode = storedAccess();
    // Without their labels the chips name themselves first; the names come from outside
    // (a model set in the settings), so they are escaped.
    const bool named = m_fit == Fit::iconsOnly;
    auto tip = [named](const QString& label, const QString& help) {
        if (!named)
            return help;
        return u"<qt><b>"_s + label.toHtmlEscaped() + u"</b><br>"_s + help.toHtmlEscaped() + u"</qt>"_s;
    };
    m_agent->setToolTip(tip(agent, locked ? u"This conversation belongs to "_s + agent
                                                + u". Clear it to switch agents."_s
                                          : u"Which agent works in this workspace"_s));
    m_access->setToolTip(
        tip(accessTitle(mode),
            mode == AccessMode::full
                ? u"The agent edits files and runs any command (installs, tests, builds) without asking."_s
                : u"The agent edits files in this workspace. Claude Code doesn't run shell commands; "
                  u"Codex runs them sandboxed to the workspace."_s));
    m_plan->setToolTip(
        tip(u"Plan"_s, u"Plan mode (Shift+Tab): the agent investigates and proposes a plan without changing files"_s));
    m_model->setToolTip(tip(m_modelChip->text(), u"Model for this workspace"_s));
    // The chips are drawn, so a screen reader hears the words they show.
    m_agent->setAccessibleName(agent);
    m_access->setAccessibleName(accessTitle(mode));
    m_plan->setAccessibleName(u"Plan"_s);
    m_model->setAccessibleName(m_modelChip->text());
}

// Predicts the row's width in another fit without changing any widget. Say the row is in noHint
// with a hint of 500, the key hint takes 208 with its gap and the labels take 180: full gives 500
// + 208 = 708, noHint stays 500 and iconsOnly gives 500 - 180 = 320. This holds only while m_fit
// matches what the widgets show now.
int ComposerControls::widthFor(Fit fit) const
{
    // The row as laid out now, plus or minus what the other fit adds or takes away.
    const int gap = layout()->spacing();
    const int hint = m_hint->sizeHint().width() + gap;
    // Hiding the agent's title also frees the spacing beside it in its own small layout, so both
    // are counted.
    int labels = m_agentTitle->sizeHint().width() + m_agentTitle->parentWidget()->layout()->spacing();
    for (const Chip* chip : {m_accessChip, m_planChip, m_modelChip})
        labels += chip->sizeHint(false).width() - chip->sizeHint(true).width();
    int width = layout()->sizeHint().width();
    width += hint * (int(fit == Fit::full) - int(m_fit == Fit::full));
    width -= labels * (int(fit == Fit::iconsOnly) - int(m_fit == Fit::iconsOnly));
    return width;
}

QSize ComposerControls::minimumSizeHint() const
{
    // Reports the narrowest fit as the minimum. With the current fit's width instead, a parent
    // layout could not shrink the row far enough for applyFit to drop the labels.
    return {widthFor(Fit::iconsOnly), QWidget::minimumSizeHint().height()};
}

// Picks the widest fit that the present width allows and changes the widgets to match. It is cheap
// to call after any change, because it stops when the fit stays the same.
void ComposerControls::applyFit()
{
    // A row never laid out has no width of its own yet. (Its first resize comes just
    // before it counts as visible.)
    if (!m_sized)
        return;
    // Measured afresh: a label button's hint is its layout's, which a chip's new text
    // leaves cached.
    m_agentTitle->parentWidget()->layout()->invalidate();
    for (QWidget* button : std::initializer_list<QWidget*>{m_agent, m_access, m_plan, m_model})
        button->layout()->invalidate();
    // The row's layout comes last, after the inner ones its hint is built from.
    layout()->invalidate();
    // Icons alone is the fallback and isn't checked against the width. With full at 708 and noHint
    // at 500, a width of 600 gives noHint and a width of 400 gives icons alone.
    Fit fit = Fit::iconsOnly;
    for (Fit candidate : {Fit::full, Fit::noHint}) {
        if (widthFor(candidate) <= width()) {
            fit = candidate;
            break;
        }
    }
    if (fit == m_fit)
        return;
    // Set after the measuring, which relies on the old value, and before updateToolTips, which
    // needs the new one.
    m_fit = fit;
    const bool icons = fit == Fit::iconsOnly;
    m_hint->setVisible(fit == Fit::full);
    m_agentTitle->setVisible(!icons);
    m_agentTitle->parentWidget()->layout()->invalidate();
    for (Chip* chip : {m_accessChip, m_planChip, m_modelChip})
        chip->setIconOnly(icons);
    for (QWidget* button : std::initializer_list<QWidget*>{m_agent, m_access, m_plan, m_model}) {
        // The title and the chips have just changed size, so the hints cached during the measuring
        // are out of date again. updateGeometry then tells the row's layout to place the buttons
        // anew.
        button->layout()->invalidate();
        button->updateGeometry();
    }
    updateToolTips();
}

void ComposerControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must come before applyFit, which returns at once while this is false. From here on, text and
    // state changes refit the row too.
    m_sized = true;
    applyFit();
}

void ComposerControls::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}
