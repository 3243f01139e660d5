/*
 * Shows one Mermaid source in two interchangeable views inside a card, a web-rendered diagram and
 * a code block. Showing a view goes through showBody(), which builds it from the stored source on
 * first use and afterwards only switches visibility. A new source is pushed into the views that
 * exist; one not built yet picks it up when it is made. restyle() follows each change of view and
 * of appearance, because the button's label depends on the view and the colours on the theme.
 */
#include "shared/markdown/MermaidBlock.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/components/CardHeader.h"
#include "shared/markdown/CodeBlock.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/SizedWebSnippet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MermaidBlock::MermaidBlock(const QString& source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    // Fixed vertically, so a parent layout gives the block its hinted height and does not stretch
    // it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new CardHeader(this, 4);
    QHBoxLayout* row = m_header->row();
    m_symbol = new QLabel(m_header);
    row->addWidget(m_symbol);
    m_title = new QLabel(tr("Diagram"), m_header);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title);
    row->addStretch(1);
    m_toggle = new QToolButton(m_header);
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setFocusPolicy(Qt::NoFocus);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setShowSource(!m_showSource); });
    row->addWidget(m_toggle);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(0);
    column->addWidget(m_body);

    showBody();
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

void MermaidBlock::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    if (m_diagram)
        m_diagram->setKind(WebSnippetKind::mermaid(m_source));
    if (m_code)
        m_code->setCode(m_source, u"mermaid"_s);
}

void MermaidBlock::setShowSource(bool showSource)
{
    if (showSource == m_showSource)
        return;
    // Set before the two calls below, since both read it: showBody() to pick the view, restyle()
    // to label the button.
    m_showSource = showSource;
    showBody();
    restyle();
}

void MermaidBlock::showBody()
{
    if (m_showSource && !m_code) {
        m_code = new CodeBlock(m_source, u"mermaid"_s, std::nullopt, m_body);
        m_body->layout()->addWidget(m_code);
    }
    if (!m_showSource && !m_diagram) {
        m_diagram = new SizedWebSnippet(WebSnippetKind::mermaid(m_source), initialHeight, m_body);
        m_body->layout()->addWidget(m_diagram);
        // Without the web engine the source is all there is to show.
        connect(m_diagram, &SizedWebSnippet::unavailable, this, [this] {
            // The button goes, as there is no diagram to return to. If the source is already
            // showing, the next call returns early and changes nothing.
            m_toggle->hide();
            setShowSource(true);
        });
    }
    // Both views share one layout, which gives a hidden widget no room, so the body takes its
    // height from the visible view alone.
    if (m_code)
        m_code->setVisible(m_showSource);
    if (m_diagram)
        m_diagram->setVisible(!m_showSource);
}

void MermaidBlock::restyle()
{
    const QColor subtle = Theme::subtle.resolve(this);
    const qreal pixels = CardHeader::textPixels;
    const qreal box = Icons::boxForTextSize(pixels);
    m_symbol->setPixmap(Icons::pixmap("point.3.connected.trianglepath.dotted"_sf, subtle, box));
    m_title->setFont(Fonts::ui(pixels, QFont::Medium));
    m_toggle->setFont(Fonts::ui(pixels));
    // The label names the view a click leads to: "Source" while the diagram shows, "Diagram" while
    // the source does.
    m_toggle->setText(m_showSource ? tr("Diagram") : tr("Source"));
    TextColor::set(m_title, Theme::subtle);
    TextColor::set(m_toggle, Theme::subtle);
    // A web view draws on what its holder says lies behind it: the card's body.
    QPalette body = m_body->palette();
    body.setColor(QPalette::Window, Theme::codeBackground.resolve(this));
    m_body->setPalette(body);
    update();
}

void MermaidBlock::paintEvent(QPaintEvent* event)
{
    CardHeader::paintFrame(this, m_header->geometry(), event->rect());
}
