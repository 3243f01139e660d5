/*
 * Builds the row of field and buttons and turns its events into the two signals, leaving it to the
 * listener to read the text and to close the box. The text lives in the field alone, and the state
 * of Add is derived from it on each change.
 */
#include "features/changes/DiffCommentBox.h"

#include "shared/text/Text.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

DiffCommentBox::DiffCommentBox(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_add(new QPushButton(u"Add"_s, this))
    , m_cancel(new QPushButton(u"Cancel"_s, this))
{
    setFont(Fonts::ui(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_add);
    row->addWidget(m_cancel);
    // The field starts empty and has sent no textChanged yet, so the initial state is set by hand.
    m_add->setEnabled(false);
    // In a dialog, an auto-default button can take Return as a click, besides the field's own
    // returnPressed.
    m_add->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(!Text::isBlankField(text)); });
    connect(m_field, &QLineEdit::returnPressed, this, &DiffCommentBox::submitted);
    connect(m_add, &QPushButton::clicked, this, &DiffCommentBox::submitted);
    connect(m_cancel, &QPushButton::clicked, this, &DiffCommentBox::cancelled);
    AppearanceFollower::follow(this, [this] { update(); });
    setFocusProxy(m_field);
}

void DiffCommentBox::setLine(qint64 line)
{
    m_field->setPlaceholderText(u"Comment for the agent on line "_s + QString::number(line));
}

QString DiffCommentBox::text() const { return m_field->text(); }

// A text that differs from the current one fires textChanged, so Add is enabled or disabled here
// too.
void DiffCommentBox::setText(const QString& text) { m_field->setText(text); }

void DiffCommentBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::raised.resolve(this));
}

void DiffCommentBox::keyPressEvent(QKeyEvent* event)
{
    // The line edit leaves Escape unhandled, so it arrives here from the field. Returning without
    // the base call keeps the event accepted, and it goes no further up the parents.
    if (event->key() == Qt::Key_Escape) {
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}
