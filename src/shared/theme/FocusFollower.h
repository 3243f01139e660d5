#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

// Makes a focus that the keyboard moved easy to find, for every window of the application:
// the focused widget is scrolled into view inside each scroll area around it, and a scroll
// area (a diff, a list, a code block, a tool's output), which has no focus look of its own,
// is ringed by a focus frame that the style draws. A focus the pointer gave scrolls and
// rings nothing. The style installs it on the application.
class FocusFollower : public QObject {
    Q_OBJECT
public:
    explicit FocusFollower(QObject* parent = nullptr);
    ~FocusFollower() override;

    // The widget ringed by the focus frame now, if any.
    QWidget* framed() const;

    // Scrolls `widget` into the visible part of every scroll area it sits in, innermost first.
    static void bringIntoView(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frame(QWidget* widget);

    QPointer<QFocusFrame> m_frame;
    QMetaObject::Connection m_destroyed;
};
