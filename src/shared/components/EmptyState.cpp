/*
 * Lays out a picture, a title and a body in a column between two equal stretches, which keep the
 * group centred vertically. Both public constructors only make the picture and hand it to the
 * private one, which takes it over as a child. Texts go through capped(), which wraps each in a
 * MaxWidthBox and records the box, so that setTextWidth() also reaches what addNote() and
 * addBelow() put in later.
 */
#include "shared/components/EmptyState.h"

#include "shared/components/CentredLabel.h"
#include "shared/components/MaxWidthBox.h"
#include "shared/components/SymbolView.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/AssetImage.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kGlyphPixels = 34;

} // namespace

EmptyState::EmptyState(Art art, const QString& title, const QString& body, QWidget* parent)
    : EmptyState(new AssetImage(art.asset, art.size), title, body, parent)
{
}

EmptyState::EmptyState(Glyph glyph, const QString& title, const QString& body, QWidget* parent)
    : EmptyState(new SymbolView(glyph.symbol, Theme::accent, kGlyphPixels, Icons::Weight::light), title, body, parent)
{
}

EmptyState::EmptyState(QWidget* picture, const QString& title, const QString& body, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_title(centredLabel(title, Fonts::ui(15, QFont::DemiBold), this))
    , m_body(centredLabel(body, TextStyles::font(TextStyle::callout), this))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"emptyState"_s);
    m_picture->setParent(this);
    m_picture->setObjectName(u"emptyPicture"_s);
    m_title->setObjectName(u"emptyTitle"_s);
    m_body->setObjectName(u"emptyBody"_s);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextColor::set(m_body, Theme::subtle);

    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(10);
    m_column->addStretch(1);
    m_column->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_column->addSpacing(4);
    m_column->addWidget(capped(m_title));
    m_column->addWidget(capped(m_body));
    m_column->addStretch(1);
    // The body's parent is by now its MaxWidthBox, not this widget. Hiding the box rather than the
    // label alone also takes its spacing out of the column.
    m_body->parentWidget()->setVisible(!body.isEmpty());
}

QWidget* EmptyState::capped(QWidget* content)
{
    // A box made after setTextWidth() starts at the width set there.
    auto* box = new MaxWidthBox(content, m_textWidth, this);
    m_boxes.append(box);
    return box;
}

QString EmptyState::title() const { return m_title->text(); }
void EmptyState::setTitle(const QString& title) { m_title->setText(title); }
QString EmptyState::body() const { return m_body->text(); }

void EmptyState::setBody(const QString& body)
{
    m_body->setText(body);
    m_body->parentWidget()->setVisible(!body.isEmpty());
}

void EmptyState::setTextWidth(int width)
{
    m_textWidth = width;
    for (MaxWidthBox* box : std::as_const(m_boxes))
        box->setMaxContentWidth(width);
}

QLabel* EmptyState::addNote(const ThemeColor& color, QFont::Weight weight)
{
    QLabel* note = centredLabel(QString(), TextStyles::font(TextStyle::caption, weight), this);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextColor::set(note, color);
    addBelow(note);
    return note;
}

void EmptyState::addBelow(QWidget* widget)
{
    // Goes in before the closing stretch, which must stay last to keep the group centred. The
    // constructor leaves six items, so the first added widget lands at index 5, right after the
    // body.
    m_column->insertWidget(m_column->count() - 1, capped(widget));
}
