#pragma once

#include "features/suggestions/Suggestion.h"

#include <QList>
#include <QWidget>

// The composer's completion list, shown inline above the editor: one row per suggestion,
// the highlighted one tinted and marked with the Tab hint. The whole row takes the click.
class SuggestionList : public QWidget {
    Q_OBJECT
public:
    explicit SuggestionList(QWidget* parent = nullptr);

    // A highlighted position outside the list highlights nothing.
    void setItems(const QList<Suggestion>& items, int highlighted);
    const QList<Suggestion>& items() const { return m_items; }
    int highlighted() const { return m_highlighted; }

    // Where row `index` lies, in the list's coordinates.
    QRect rowRect(int index) const;
    // The detail of row `index` as drawn at the current width.
    QString displayedDetail(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const Suggestion& suggestion);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int rowAt(QPoint pos) const;
    int rowHeight() const;
    QRect detailRect(int index) const;

    QList<Suggestion> m_items;
    int m_highlighted = 0;
};
