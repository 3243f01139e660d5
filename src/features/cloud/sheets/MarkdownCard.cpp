/*
 * Parses Markdown into blocks for a view inside a scroll area and sizes the card to the laid-out
 * page. New text and a resize both end in fit(), because a different width wraps the text
 * differently and so changes its height.
 */
#include "features/cloud/sheets/MarkdownCard.h"

#include "shared/markdown/MarkdownView.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/Theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

MarkdownCard::MarkdownCard(qreal radius, int padding, int minimumHeight, int maximumHeight, QWidget* parent)
    : Card(radius, Theme::surface, parent)
    , m_minimum(minimumHeight)
    , m_maximum(maximumHeight)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_page = new QWidget;
    auto* layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(padding, padding, padding, padding);
    m_view = new MarkdownView({}, m_page);
    layout->addWidget(m_view);
    layout->addStretch(1);
    m_scroll->setWidget(m_page);
    setContent(m_scroll);
    setFixedHeight(m_minimum);
}

void MarkdownCard::setMarkdown(const QString& markdown)
{
    m_markdown = markdown;
    m_view->setBlocks(MarkdownParser::parse(markdown));
    fit();
}

void MarkdownCard::resizeEvent(QResizeEvent* event)
{
    Card::resizeEvent(event);
    fit();
}

void MarkdownCard::fit()
{
    if (m_minimum == m_maximum)
        return;
    const int width = std::max(1, m_scroll->viewport()->width());
    QLayout* layout = m_page->layout();
    // Brings the layout up to date after setBlocks, before its height is measured.
    layout->activate();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // With bounds of 60 and 180, a page 30 high gives 60, and one 240 high gives 180 and scrolls.
    const int wanted = std::clamp(height, m_minimum, m_maximum);
    // Setting the height can cause another resizeEvent and so another fit(); leaving an equal
    // height alone ends that loop.
    if (wanted != this->height())
        setFixedHeight(wanted);
}
