#pragma once

#include <QScrollArea>

class QVBoxLayout;

// A settings pane: its sections top to bottom, scrolling when they do not fit.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // Adds a section (or any widget) at the end, or at `index` among those added.
    void add(QWidget* section, int index = -1);
    int indexOf(QWidget* section) const;

private:
    QVBoxLayout* m_column;
};
