#pragma once

#include <QPointer>
#include <QWidget>

// Holds one widget at the width it is given up to a maximum, centred, with the height
// that width needs. Box layouts leave a width-capped widget at the leading edge, and an
// aligned one at its size hint, so text that should wrap at "at most N wide" goes in one
// of these.
class MaxWidthBox : public QWidget {
    Q_OBJECT
public:
    MaxWidthBox(QWidget* content, int maxWidth, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void setMaxContentWidth(int maxWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight(int width) const;
    void place();

    QPointer<QWidget> m_content;
    int m_maxWidth;
};
