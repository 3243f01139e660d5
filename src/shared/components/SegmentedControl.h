#pragma once

#include <QPushButton>
#include <QWidget>

// One choice among a few, shown as joined segments on a rounded track, the chosen one
// raised: the one look of every segmented choice in the application. Each segment is a
// checkable push button (so it can be found, focused and clicked as one), drawn here. The
// control is one Tab stop, its chosen segment; the arrow keys choose the one beside it.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Adds a segment at the end; the first one added is chosen until another is.
    QPushButton* addSegment(const QString& title);
    QPushButton* segment(int index) const;
    int count() const { return int(m_segments.size()); }

    int current() const { return m_current; }
    // Chooses a segment without emitting chosen(); out of range chooses none.
    void setCurrent(int index);

    // Segments share the control's width equally (it fills its row); by default each is as
    // wide as its title and the control keeps its natural width.
    void setExpanding(bool expanding);

signals:
    // The user chose a segment (a click, Space on a focused one, or an arrow key).
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class SegmentKeys;
    void choose(int index);
    void step(int from, int by);

    QList<QPushButton*> m_segments;
    int m_current = -1;
    bool m_expanding = false;
};
