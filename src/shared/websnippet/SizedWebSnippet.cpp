#include "shared/websnippet/SizedWebSnippet.h"

#include "shared/websnippet/WebSnippet.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

SizedWebSnippet::SizedWebSnippet(WebSnippetKind kind, double initialHeight, QWidget* parent)
    : QWidget(parent)
    , m_initialHeight(initialHeight)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_snippet = new WebSnippet(std::move(kind), paletteIsDark(), this);
    layout->addWidget(m_snippet);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_snippet, &WebSnippet::heightReported, this, [this](double height) {
        m_height = height;
        applyHeight();
    });
    applyHeight();
}

void SizedWebSnippet::setKind(WebSnippetKind kind) { m_snippet->setKind(std::move(kind)); }

void SizedWebSnippet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_snippet->dark() != paletteIsDark())
        m_snippet->setDark(paletteIsDark());
}

void SizedWebSnippet::applyHeight()
{
    setFixedHeight(int(std::ceil(m_height != 0 ? m_height : m_initialHeight)));
}

bool SizedWebSnippet::paletteIsDark() const { return palette().color(QPalette::Window).lightness() < 128; }
