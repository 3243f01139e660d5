#pragma once

#include <QWidget>

// A horizontal rule: a line of 1 in the border colour with 4 above and below.
class RuleBlock : public QWidget {
    Q_OBJECT
public:
    explicit RuleBlock(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
