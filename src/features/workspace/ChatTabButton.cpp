/*
 * One chat's tab: a badge, a title and an optional close button on a background the widget paints
 * itself. The whole widget acts as a button, turning a left click or a key press into clicked(),
 * while the close button reports closeRequested(). It does not select itself on a click; the owner
 * answers by calling setSelected(), which restyles the tab.
 */
#include "features/workspace/ChatTabButton.h"

#include "shared/theme/AgentBadge.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

ChatTabButton::ChatTabButton(const ChatTab& chat, bool closable, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
{
    // Reached with the Tab key but not by clicking, so picking a tab with the mouse leaves the
    // keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(chat.title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    m_badge = new AgentBadge(chat.agent, 14, false, this);
    row->addWidget(m_badge);
    m_title = new QLabel(chat.title, this);
    // A title containing markup is shown literally instead of being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Fonts::ui(12));
    row->addWidget(m_title);
    // restyle() tests m_close because a tab that cannot be closed has no such button.
    if (closable) {
        m_close = new QToolButton(this);
        m_close->setAutoRaise(true);
        m_close->setFocusPolicy(Qt::TabFocus);
        m_close->setToolTip(u"Close this chat"_s);
        m_close->setAccessibleName(u"Close this chat"_s);
        m_close->setIconSize(QSize(10, 10));
        m_close->setFixedSize(16, 16);
        m_close->setCursor(Qt::ArrowCursor);
        // The button takes its own left clicks, so closing a tab does not also pick it.
        connect(m_close, &QToolButton::clicked, this, &ChatTabButton::closeRequested);
        row->addWidget(m_close);
    }
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

QString ChatTabButton::title() const { return m_title->text(); }

void ChatTabButton::setSelected(bool selected)
{
    // The bar calls this on all its tabs at each selection change; those whose state stays the
    // same skip the font and icon work.
    if (m_selected == selected)
        return;
    m_selected = selected;
    restyle();
}

void ChatTabButton::setRunning(bool running) { m_badge->setRunning(running); }

void ChatTabButton::restyle()
{
    // The heavier font can widen the title, so a tab's width may change with its selection.
    m_title->setFont(Fonts::ui(12, m_selected ? QFont::DemiBold : QFont::Normal));
    TextColor::set(m_title, Theme::text);
    if (m_close)
        m_close->setIcon(Icons::icon("xmark"_sf, Theme::subtle.resolve(this), Icons::Weight::bold));
    update();
}

void ChatTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::raised.resolve(this));
        p.drawPath(Squircle::path(QRectF(rect()), 7));
    }
    // Drawn after the selected fill so that the ring stays visible on top of it.
    if (hasFocus()) {
        p.setPen(QPen(Theme::accent.opacity(0.6).resolve(this), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Squircle::path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7));
    }
}

void ChatTabButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press keeps it from travelling on to the bar.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ChatTabButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press that began here and a release inside the tab; letting go at x =
    // -3 cancels it. Releasing another button in between also clears m_pressed, so the later left
    // release does not count.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
    else
        QWidget::mouseReleaseEvent(event);
}

void ChatTabButton::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Other keys go to the base
    // class, which leaves them for the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
