/*
 * Draws a rounded panel behind its content and a border line in front of it. The card paints the
 * fill, but a parent's painting lies beneath its children, so the border belongs to a separate
 * child widget. That outline is outside the layout: resizeEvent() gives it the card's size, and it
 * is raised again whenever content arrives.
 */
#include "shared/theme/Card.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

class Card::Outline : public QWidget {
public:
    explicit Outline(Card* card)
        : QWidget(card), m_card(card)
    {
        // The outline covers the whole card, so without this it would take the clicks meant for
        // the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const QColor border = Theme::border.resolve(this);
        const Squircle::Bands bands = Squircle::bands(rect(), m_card->radius(), event->rect());
        // Between the corners the outline is two columns of whole pixels.
        if (!bands.straight.isEmpty()) {
            p.fillRect(QRect(0, bands.straight.top(), 1, bands.straight.height()), border);
            p.fillRect(QRect(width() - 1, bands.straight.top(), 1, bands.straight.height()), border);
        }
        p.setRenderHint(QPainter::Antialiasing);
        for (const Squircle::Part& part : bands.corners) {
            p.setClipRegion(part.clip);
            p.fillPath(Squircle::innerStroke(part.frame, m_card->radius(), 1.0), border);
        }
    }

private:
    Card* m_card;
};

Card::Card(qreal radius, ThemeColor fill, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This sends a child event before m_outline is assigned, which is why childEvent() checks the
    // pointer for null.
    m_outline = new Outline(this);
    AppearanceFollower::follow(this, [this] {
        update();
        m_outline->update();
    });
}

void Card::setContent(QWidget* content)
{
    // Setting the same widget again must stop here, or the code below would delete the content it
    // is about to add.
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deletion waits for the event loop, so the old content may itself be the one that
        // triggers its replacement. Content destroyed elsewhere has already cleared the QPointer.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
    m_outline->raise();
}

void Card::setFill(const ThemeColor& fill)
{
    m_fill = fill;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Squircle::path(rect(), m_radius), m_fill.resolve(this));
}

void Card::resizeEvent(QResizeEvent*)
{
    m_outline->setGeometry(rect());
    m_outline->raise();
}

void Card::childEvent(QChildEvent* e)
{
    QWidget::childEvent(e);
    // The outline stays over whatever is added later.
    if (e->added() && m_outline && e->child() != m_outline && e->child()->isWidgetType())
        m_outline->raise();
}

Card* card(QWidget* content, qreal radius, ThemeColor fill)
{
    // The card takes the content's place under its old parent, but is not put into any layout
    // here.
    auto* c = new Card(radius, fill, content ? content->parentWidget() : nullptr);
    c->setContent(content);
    return c;
}
