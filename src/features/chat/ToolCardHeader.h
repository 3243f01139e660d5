#pragma once

#include "features/chat/ToolCardModel.h"

#include <QAbstractButton>

class DiffStat;
class ElidedLabel;
class QLabel;
class Spinner;

// The one-line header of a tool card, and the button over all of it: the icon tile, the
// past-tense label, the first line of the detail cut in the middle, the line counts of
// an edit, the progress, no-result or failure mark and the disclosure chevron. It takes focus and
// is pressed by a click anywhere on it, by Space or by Return.
class ToolCardHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolCardHeader(QWidget* parent = nullptr);

    // Shows what the model derives from the current item; cheap when nothing changed.
    void show(const ToolCardModel& model);
    using QAbstractButton::show;
    void setOpen(bool open);
    bool isOpen() const { return m_open; }

    QString iconName() const { return m_icon; }
    QLabel* labelView() const { return m_label; }
    ElidedLabel* summaryView() const { return m_summary; }
    // Visible only for edits.
    DiffStat* diffStat() const { return m_diffStat; }
    // Each visible only while its mark is due.
    Spinner* spinner() const { return m_spinner; }
    QLabel* noResultMark() const { return m_noResult; }
    QLabel* failedMark() const { return m_failed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Tile;
    class Chevron;
    void restyle();

    QString m_icon;
    ThemeColor m_tint;
    bool m_open = false;
    Tile* m_tile;
    QLabel* m_label;
    ElidedLabel* m_summary;
    DiffStat* m_diffStat;
    Spinner* m_spinner;
    QLabel* m_noResult;
    QLabel* m_failed;
    Chevron* m_chevron;
};
