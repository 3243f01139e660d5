#pragma once

#include "shared/models/InspectorTab.h"

#include <QAbstractButton>

#include <optional>

// One tab of the inspector's bar: its symbol and title, on the raised colour when it is
// the selected tab, with the Changes tab's line counts or the Run tab's dot as badges.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    InspectorTab m_tab;
    bool m_selected = false;
    std::optional<Counts> m_counts;
    bool m_dot = false;
};
