#pragma once

#include <QPointer>
#include <QScrollArea>

// Scrolls its content both ways, giving it at least the visible size and keeping it in
// the top-left corner: small content is not centred, large content scrolls from there.
class TopLeadingScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit TopLeadingScroll(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return widget(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
};
