#pragma once

#include <QWidget>

// Where an engine view is shown: a native window of its own, embedded in the holder. The
// engine draws through OpenGL, and a window that holds such a view must be made for it;
// put straight into the application's window, the first view would make Qt re-create that
// whole window (it turns black, gets a new id and loses its maximised state). The surface
// is made for it from the start instead, so the application's window never changes.
class EngineSurface : public QWidget {
public:
    // Takes the parentless `view`; the view goes with this widget.
    EngineSurface(QWidget* view, QWidget* parent);
    ~EngineSurface() override;

    QWidget* view() const { return m_view; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followBackground();
    bool routeKeys(QEvent* event);

    QWidget* m_surface;
    QWidget* m_view;
    QWidget* m_container;
    bool m_wheelUnclaimed = false;
};
