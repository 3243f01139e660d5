#pragma once

#include "shared/models/InspectorTab.h"

#include <QAbstractButton>
#include <QSizeF>

#include <optional>

// One tab of the inspector's bar: its symbol and title, on the raised colour when it is
// the selected tab, with the Changes tab's line counts or the Run tab's dot as badges.
// In a bar too narrow for every title the tabs drop their titles (the tooltip says them),
// the selected one last, and keep their symbols and badges. Only the selected tab takes the keyboard focus; the
// arrow keys move the selection, so a focus ring never marks a tab that is not selected.
class InspectorTabButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit InspectorTabButton(InspectorTab tab, QWidget* parent = nullptr);

    InspectorTab tab() const { return m_tab; }

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    struct Counts {
        qint64 additions = 0;
        qint64 deletions = 0;
    };
    // The line counts shown beside the title; none shows nothing.
    void setCounts(std::optional<Counts> counts);
    std::optional<Counts> counts() const { return m_counts; }
    void setDot(bool dot);
    bool hasDot() const { return m_dot; }

    void setIconOnly(bool iconOnly);
    bool iconOnly() const { return m_iconOnly; }

    QSize sizeHint() const override;
    QSize sizeHint(bool iconOnly) const;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Left or right arrow: -1 or +1.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    InspectorTab m_tab;
    bool m_selected = false;
    std::optional<Counts> m_counts;
    bool m_dot = false;
    // The title's advance and the title font's height: the title is the tab's, for good.
    mutable std::optional<QSizeF> m_titleSize;
    bool m_iconOnly = false;
};
