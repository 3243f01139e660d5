#pragma once

#include "shared/theme/Card.h"

#include <QString>

class MarkdownView;
class QScrollArea;

// Markdown in a scrolling card of the surface colour, as tall as its text between a least
// and a most height (equal ones fix it).
class MarkdownCard : public Card {
    Q_OBJECT
public:
    MarkdownCard(qreal radius, int padding, int minimumHeight, int maximumHeight, QWidget* parent = nullptr);

    void setMarkdown(const QString& markdown);
    QString markdown() const { return m_markdown; }
    MarkdownView* view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString m_markdown;
    int m_minimum;
    int m_maximum;
    QScrollArea* m_scroll;
    QWidget* m_page;
    MarkdownView* m_view;
};
