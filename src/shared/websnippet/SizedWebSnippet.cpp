/*
 * Wraps a WebSnippet and fixes its own height to what the page reports. Each report is stored and
 * applied through applyHeight, while new content and the dark flag are passed down to the snippet
 * and its unavailable signal is passed up.
 */
#include "shared/websnippet/SizedWebSnippet.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Appearance.h"
#include "shared/websnippet/WebSnippet.h"

#include <QVBoxLayout>

#include <cmath>

SizedWebSnippet::SizedWebSnippet(WebSnippetKind kind, double initialHeight, QWidget* parent)
    : QWidget(parent)
    , m_initialHeight(initialHeight)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_snippet = new WebSnippet(std::move(kind), Appearance::schemeOf(this) == ColorScheme::dark, this);
    layout->addWidget(m_snippet);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_snippet, &WebSnippet::heightReported, this, [this](double height) {
        m_height = height;
        applyHeight();
    });
    connect(m_snippet, &WebSnippet::unavailable, this, &SizedWebSnippet::unavailable);
    AppearanceFollower::follow(this, [this] { followAppearance(); });
    applyHeight();
}

void SizedWebSnippet::setKind(WebSnippetKind kind) { m_snippet->setKind(std::move(kind)); }

void SizedWebSnippet::followAppearance()
{
    if (m_snippet)
        m_snippet->setDark(Appearance::schemeOf(this) == ColorScheme::dark);
}

void SizedWebSnippet::applyHeight()
{
    // A height of 0 counts as no report and gives the initial height. Rounding up keeps the last
    // partial pixel: 120.2 becomes 121.
    setFixedHeight(int(std::ceil(m_height != 0 ? m_height : m_initialHeight)));
}
