/*
 * Shows Mermaid source as a drawn diagram or as code, under a header with a title and a toggle.
 * Each view is built when first needed and then kept hidden, so switching back does not build it
 * again. setShowSource stores the choice, showBody swaps the views and restyle relabels the
 * toggle. setSource hands new text to the views that exist; one built later starts from m_source.
 */
#include "shared/websnippet/MermaidBlock.h"

#include "shared/markdown/CodeBlock.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/SizedWebSnippet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qreal kHeaderPixels = 11;
} // namespace

MermaidBlock::MermaidBlock(const QString& source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    // The height is held to the layout's size hint, so spare vertical room in the container does
    // not stretch the block.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(4);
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

    // Both calls need the widgets made above: showBody adds to the layout of m_body, and restyle
    // sets up the header's labels and button.
    showBody();
    restyle();
    connect(&Appearance::shared(), &Appearance::changed, this, &MermaidBlock::restyle);
}

void MermaidBlock::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    // A hidden view is updated too, so that toggling does not bring back the old source.
    if (m_diagram)
        m_diagram->setKind(WebSnippetKind::mermaid(m_source));
    if (m_code)
        m_code->setCode(m_source, QStringLiteral("mermaid"));
}

void MermaidBlock::setShowSource(bool showSource)
{
    if (showSource == m_showSource)
        return;
    m_showSource = showSource;
    showBody();
    restyle();
}

void MermaidBlock::showBody()
{
    if (m_showSource && !m_code) {
        m_code = new CodeBlock(m_source, QStringLiteral("mermaid"), std::nullopt, m_body);
        m_body->layout()->addWidget(m_code);
    }
    if (!m_showSource && !m_diagram) {
        m_diagram = new SizedWebSnippet(WebSnippetKind::mermaid(m_source), initialHeight, m_body);
        m_body->layout()->addWidget(m_diagram);
    }
    // Until the first toggle just one of the two views exists, so either pointer may be null here.
    if (m_code)
        m_code->setVisible(m_showSource);
    if (m_diagram)
        m_diagram->setVisible(!m_showSource);
}

void MermaidBlock::restyle()
{
    const QColor subtle = Theme::subtle.resolve(this);
    const qreal box = Icons::boxForTextSize(kHeaderPixels);
    // The colour is part of the pixmap, so the symbol has to be made again whenever the appearance
    // changes.
    m_symbol->setPixmap(Icons::pixmap("point.3.connected.trianglepath.dotted"_sf, subtle, box));
    m_title->setFont(Fonts::ui(kHeaderPixels, QFont::Medium));
    m_toggle->setFont(Fonts::ui(kHeaderPixels));
    // The button names the view a click leads to, not the one on show.
    m_toggle->setText(m_showSource ? tr("Diagram") : tr("Source"));
    // The label draws its text with WindowText and the tool button with ButtonText; setting both
    // roles lets one loop serve both.
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_toggle)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, subtle);
        p.setColor(QPalette::ButtonText, subtle);
        w->setPalette(p);
    }
    update();
}

void MermaidBlock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        restyle(); // an ancestor may force another appearance
    QWidget::changeEvent(event);
}

void MermaidBlock::paintEvent(QPaintEvent*)
{
    // The header is a direct child, so its geometry is already in this widget's coordinates.
    CodeBlock::paintFrame(this, m_header->geometry());
}
