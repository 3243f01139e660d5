#pragma once

#include <QAbstractButton>

// The last row of a repository's section: a framed plus and "New workspace". What a
// click does is the sidebar's business; the row only draws and reports the click.
class NewWorkspaceButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewWorkspaceButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
