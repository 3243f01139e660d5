#pragma once

#include <QWidget>

// A 1-pixel horizontal line in the border colour, between a panel's header and its content.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
