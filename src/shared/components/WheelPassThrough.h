#pragma once

#include <QObject>

class QAbstractScrollArea;
class QWidget;

// Web views take every wheel turn over them, even when their page cannot scroll, so a
// transcript would stop scrolling whenever the pointer crosses a diagram or a formula.
// This watches a widget and every child it gets later, and hands mostly-vertical wheel
// turns to the nearest enclosing scroll area that can scroll vertically; sideways turns
// stay with the page (a wide formula scrolls inside its snippet).
class WheelPassThrough : public QObject {
    Q_OBJECT
public:
    // Watches `root` and its descendants, for as long as `root` lives.
    static void install(QWidget* root);

    // The scroll area that a vertical wheel turn over `widget` should move, or none.
    static QAbstractScrollArea* targetFor(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelPassThrough(QWidget* root);
    void watch(QObject* object);

    QWidget* m_root;
};
