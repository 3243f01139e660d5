/*
 * Lays out one queued message as a single line: a clock, the text, a note and a remove button on a
 * rounded background. The constructor builds the row and ends with recolour(), which changeEvent()
 * runs again when the palette changes. The background needs no such step, as its colour is
 * resolved at each paint.
 */
#include "features/chat/QueuedRow.h"

#include "shared/components/ElidedLabel.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

QueuedRow::QueuedRow(const QueuedMessage& message, QWidget* parent)
    : QWidget(parent)
    , m_message(message)
    , m_clock(new QLabel(this))
    , m_text(new ElidedLabel(message.text, Qt::ElideRight, this))
    , m_note(new QLabel(u"Sends when this turn finishes"_s, this))
    , m_remove(new QToolButton(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    // One line: the label shows line breaks of the message as spaces.
    m_text->setText(QString(message.text).replace(u'\n', u' '));
    m_text->setFont(Fonts::ui(12));
    // Ignored lets the text shrink below its full width and be elided, rather than a long message
    // forcing the row wider.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setFont(Fonts::ui(10.5));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setToolTip(u"Remove from queue"_s);
    m_remove->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_clock);
    row->addWidget(m_text, 1);
    row->addWidget(m_note);
    row->addWidget(m_remove);
    // The id comes from the row's own copy, so it stays valid whatever happens to the caller's
    // message.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeClicked(m_message.id); });
    recolour();
}

// The clock and the cross are made in a fixed colour, so they have to be made anew to follow a
// palette change.
void QueuedRow::recolour()
{
    const QColor subtle = Theme::subtle.resolve(this);
    m_clock->setPixmap(Icons::pixmap(u"clock"_s, subtle, Icons::boxForTextSize(10)));
    m_remove->setIcon(Icons::icon(u"xmark"_s, subtle, Icons::Weight::bold));
    const int side = int(Icons::boxForTextSize(9));
    m_remove->setIconSize({side, side});
    // Needs m_text and m_note to exist, so the constructor calls this last.
    TextColor::set(m_text, Theme::subtle);
    TextColor::set(m_note, Theme::subtle);
}

void QueuedRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void QueuedRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Squircle::path(rect(), 8), Theme::raised.resolve(this));
}
