#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One group of a settings pane: an optional header above, rows on a rounded panel with a
// hairline between each two, and an optional footer below in the secondary style.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& header = {}, QWidget* parent = nullptr);

    // A row on the panel.
    void addRow(QWidget* row);
    // A widget in the section but off the panel, for content that draws its own (cards).
    void addBare(QWidget* widget);
    // Plain text under the panel; the label is returned so it can be made selectable.
    QLabel* setFooter(const QString& text);

    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }

    // A row holding a label at the leading edge and the control at the trailing one.
    static QWidget* labelledRow(const QString& label, QWidget* control);
    // A row of the given widgets in order; nullptr stands for the flexible space.
    static QWidget* row(std::initializer_list<QWidget*> items);

private:
    QWidget* panel();

    QVBoxLayout* m_layout;
    QLabel* m_header = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
