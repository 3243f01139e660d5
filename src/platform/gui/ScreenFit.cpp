#include "platform/gui/ScreenFit.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ScreenFit {

namespace {

// One axis: the start of a span of `length` within [low, low + room).
int placed(int start, int length, int low, int room)
{
    if (length >= room)
        return low;
    return std::clamp(start, low, low + room - length);
}

// Lives from the show until the window manager has put its frame around the window:
// that frame is the first one that differs from the window's own rectangle.
class Watcher : public QObject {
public:
    explicit Watcher(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || (event->type() != QEvent::Move && event->type() != QEvent::Resize))
            return false;
        // A window shown maximised or full screen is the window manager's to fit; a resize
        // would only take that state away.
        if (watched == m_window && (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            deleteLater();
            return false;
        }
        const QRect frame = m_window->frameGeometry();
        const QRect inside = m_window->geometry();
        if (!m_window->isVisible() || frame == inside)
            return false;
        fit(frame, inside);
        deleteLater();
        return false;
    }

private:
    void fit(const QRect& frame, const QRect& inside)
    {
        const QScreen* screen = m_window->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        if (available.contains(frame))
            return;
        const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                               frame.right() - inside.right(), frame.bottom() - inside.bottom());
        const QSize minimum = m_window->minimumSize().expandedTo(m_window->minimumSizeHint());
        const QRect target = fitted(frame, margins, available, minimum);
        m_window->resize(target.size());
        // A top-level window's position is its frame's.
        m_window->move(target.left() - margins.left(), target.top() - margins.top());
    }

    QPointer<QWidget> m_window;
};

} // namespace

QRect fitted(const QRect& frame, const QMargins& margins, const QRect& available, const QSize& minimum)
{
    const QSize decoration(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize contents = (frame.size() - decoration).boundedTo(available.size() - decoration).expandedTo(minimum);
    const QSize outer = contents + decoration;
    const QPoint corner(placed(frame.left(), outer.width(), available.left(), available.width()),
                        placed(frame.top(), outer.height(), available.top(), available.height()));
    return QRect(corner + QPoint(margins.left(), margins.top()), contents);
}

void fitWhenFramed(QWidget* window)
{
    if (window)
        new Watcher(window);
}

} // namespace ScreenFit
