/*
 * Lays out the parts of the header in one row and keeps them in step with the model and the
 * appearance. show fills the parts from a model and picks which marks are visible, setOpen turns
 * the chevron, and restyle renews the colours, at construction and after each change of
 * appearance, parent or palette. The tile and the chevron resolve their colours while painting,
 * whereas the failure mark is a ready pixmap that restyle has to make again. Clicks and Return end
 * in the button's clicked signal, which the card connects to its toggle.
 */
#include "features/chat/ToolCardHeader.h"

#include "shared/components/ElidedLabel.h"
#include "shared/components/Spinner.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTileSide = 22;
constexpr qreal kTileRadius = 6;
constexpr qreal kTileFillOpacity = 0.15;
constexpr int kChevronSide = 12;
// Equal to kCardRadius in ToolCard.cpp, so the focus ring has the card's corner radius. Change the
// two together.
constexpr qreal kFocusRadius = 10;

} // namespace

class ToolCardHeader::Tile : public QWidget {
public:
    explicit Tile(QWidget* parent) : QWidget(parent) { setFixedSize(kTileSide, kTileSide); }
    // Keeps the unresolved colour, so the tile follows the appearance with a repaint and needs no
    // new call.
    void set(const QString& icon, const ThemeColor& tint)
    {
        m_icon = icon;
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_tint.resolve(this);
        // The background is the icon's own tint at 15 percent, so a failed call colours both from
        // one value.
        p.fillPath(Squircle::path(QRectF(rect()), kTileRadius), m_tint.opacity(kTileFillOpacity).resolve(this));
        const qreal box = Icons::boxForTextSize(11);
        // Centres the icon: in the tile of 22, a box of 12 would start at 5 on both axes.
        Icons::paint(&p, QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_icon, tint,
                     Icons::Weight::semibold);
    }

private:
    QString m_icon;
    ThemeColor m_tint = Theme::accent;
};

class ToolCardHeader::Chevron : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(kChevronSide, kChevronSide); }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, because rotate() turns around the origin. Without
        // it the open chevron would swing out of its small square.
        p.translate(width() / 2.0, height() / 2.0);
        // A positive angle turns clockwise on screen, so the arrow pointing right points down when
        // open.
        if (m_open)
            p.rotate(90);
        const qreal box = Icons::boxForTextSize(9);
        Icons::paint(&p, QRectF(-box / 2, -box / 2, box, box), "chevron.right"_sf, Theme::subtle.resolve(this),
                     Icons::Weight::bold);
    }

private:
    bool m_open = false;
};

// Every part is a child of the header and is freed with it. The marks stay hidden until show is
// called with a model.
ToolCardHeader::ToolCardHeader(QWidget* parent)
    : QAbstractButton(parent)
    , m_tile(new Tile(this))
    , m_label(new QLabel(this))
    , m_summary(new ElidedLabel({}, Qt::ElideMiddle, this))
    , m_diffStat(new DiffStat(0, 0, this))
    , m_spinner(new Spinner(Spinner::Size::mini, this))
    , m_noResult(new QLabel(tr("no result"), this))
    , m_failed(new QLabel(this))
    , m_chevron(new Chevron(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A tool without a label of its own is shown by its name, so plain text keeps any markup in
    // that name literal.
    m_label->setTextFormat(Qt::PlainText);
    m_failed->setTextFormat(Qt::PlainText);
    m_noResult->setTextFormat(Qt::PlainText);
    m_noResult->setFont(TextStyles::font(TextStyle::caption));
    m_label->setFont(Fonts::ui(12.5, QFont::DemiBold));
    m_summary->setFont(Fonts::mono(12));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(9);
    row->addWidget(m_tile);
    row->addWidget(m_label);
    row->addWidget(m_summary);
    // The stretch takes the spare width, which keeps the counts, marks and chevron at the right
    // edge.
    row->addStretch(1);
    row->addWidget(m_diffStat);
    row->addWidget(m_spinner);
    row->addWidget(m_noResult);
    row->addWidget(m_failed);
    row->addWidget(m_chevron);
    // The whole rectangle is the button: clicks on the parts reach it.
    for (QWidget* part : std::initializer_list<QWidget*>{m_tile, m_label, m_summary, m_diffStat, m_spinner, m_noResult, m_failed,
                                                             m_chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_diffStat->hide();
    m_spinner->hide();
    m_noResult->hide();
    m_failed->hide();
    // Needed once here, as the failure mark has no pixmap and the labels no theme colours before
    // it.
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

// Copies what it needs out of the model and keeps no reference to it, since the card passes a
// temporary. Calls without an argument still reach the button's own show().
void ToolCardHeader::show(const ToolCardModel& model)
{
    m_icon = model.icon();
    m_tint = model.tint();
    m_tile->set(m_icon, m_tint);
    m_label->setText(model.label());
    m_summary->setText(model.summary());
    if (const auto counts = model.diffStat()) {
        m_diffStat->setCounts(counts->additions, counts->deletions);
        m_diffStat->show();
    } else {
        m_diffStat->hide();
    }
    const ToolCardModel::StatusMark mark = model.statusMark();
    // The model gives a single mark, so at most one of these three is visible, and none of them
    // for StatusMark::none.
    m_spinner->setVisible(mark == ToolCardModel::StatusMark::spinner);
    m_noResult->setVisible(mark == ToolCardModel::StatusMark::noResult);
    m_failed->setVisible(mark == ToolCardModel::StatusMark::failed);
    setAccessibleName(model.label());
}

void ToolCardHeader::setOpen(bool open)
{
    m_open = open;
    m_chevron->setOpen(open);
    // The chevron is only painted, so this text is what tells a screen reader whether the card is
    // open.
    setAccessibleDescription(open ? tr("Expanded") : tr("Collapsed"));
}

void ToolCardHeader::restyle()
{
    TextColor::set(m_label, Theme::text);
    TextColor::set(m_summary, Theme::subtle);
    TextColor::set(m_noResult, Theme::subtle);
    const qreal box = Icons::boxForTextSize(TextStyles::pixels(TextStyle::caption));
    // The pixmap has its colour fixed when it is made, so a change of appearance needs a new one.
    m_failed->setPixmap(Icons::pixmap("xmark.circle.fill"_sf, Theme::warning.resolve(this), box));
    m_tile->update();
    m_chevron->update();
}

// The row from the constructor decides the size, so layout() must stay set for as long as the
// header lives.
QSize ToolCardHeader::sizeHint() const
{
    return layout()->sizeHint();
}

QSize ToolCardHeader::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// Return and the keypad's Enter click at once and go no further. Other keys, Space among them,
// keep the button's usual handling.
void ToolCardHeader::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Colours are resolved against this widget, so a new parent or palette can change them even when
// the appearance stays the same.
void ToolCardHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        restyle();
    QAbstractButton::changeEvent(event);
}

// The parts paint themselves, so only the focus ring is drawn here, and without focus nothing at
// all. The base class leaves this method pure virtual, so it has to exist.
void ToolCardHeader::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Squircle::innerStroke(QRectF(rect()), kFocusRadius, 2), ControlColors::focusRing(Appearance::schemeOf(this)));
}
