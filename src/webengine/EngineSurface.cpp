#include "webengine/EngineSurface.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QQuickWidget>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

EngineSurface::EngineSurface(QWidget* view, QWidget* parent)
    : QWidget(parent)
    , m_surface(new QWidget)
    , m_view(view)
{
    auto* inner = new QVBoxLayout(m_surface);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(view);
    // Qt picks a window's surface type from the widgets in it when the window is made; the
    // engine adds its own drawing widget only once a page loads, which would make Qt re-create
    // the surface behind the container's back. A hidden one of the same kind settles it now.
    auto* sameKind = new QQuickWidget(m_surface);
    sameKind->resize(1, 1);
    sameKind->hide();
    m_surface->setAutoFillBackground(true);
    // Short until it is laid out: a page measures its height as at least its window's, and a
    // view made without a parent starts at Qt's default 640 × 480.
    m_surface->resize(parent ? parent->width() : 1, 1);
    view->resize(m_surface->size());
    m_surface->winId();
    followBackground();

    // Wheel turns over the page reach the holder's widgets first, as they would in one window:
    // they arrive at the engine's input widgets, which it adds to its view as pages come.
    view->installEventFilter(this);
    for (QObject* child : view->children())
        child->installEventFilter(this);
    setAttribute(Qt::WA_NoMousePropagation);

    m_container = QWidget::createWindowContainer(m_surface->windowHandle(), this);
    // Keyboard users reach the page as they reached the view. The container asks for the
    // surface to be made the focused window, which window managers may refuse for a window
    // inside another (openbox does): the keys then come to the container, which hands them on.
    m_container->setFocusPolicy(view->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : view->focusPolicy());
    m_container->installEventFilter(this);
    setFocusProxy(m_container);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_container);
}

EngineSurface::~EngineSurface()
{
    // The surface's window goes with it, and the container lets go of it.
    delete m_surface;
}

bool EngineSurface::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        followBackground();
    if (event->type() == QEvent::Wheel) {
        // Not taken on the way here: the page has it.
        m_wheelUnclaimed = true;
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

bool EngineSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_container)
        return routeKeys(event);
    if (event->type() == QEvent::MouseButtonPress && m_container->focusPolicy() & Qt::ClickFocus
        && !m_container->hasFocus() && QGuiApplication::focusWindow() != m_surface->windowHandle())
        m_container->setFocus(Qt::MouseFocusReason);
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    // The surface lies exactly over this widget.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF position = static_cast<QWidget*>(watched)->mapTo(m_surface, wheel->position());
    QWheelEvent offered(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                        wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                        wheel->pointingDevice());
    m_wheelUnclaimed = false;
    QCoreApplication::sendEvent(this, &offered);
    return !m_wheelUnclaimed;
}

void EngineSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the surface sets its window to the widget's own last size: the container puts
    // it back over itself.
    m_surface->resize(m_container->size());
    m_view->resize(m_container->size());
    QResizeEvent resize(m_container->size(), m_container->size());
    QCoreApplication::sendEvent(m_container, &resize);
}

void EngineSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At once, rather than when the display has moved the window: the page is laid out at
    // the size the holder gave, never at a stale one.
    m_surface->resize(event->size());
    m_view->resize(event->size());
}

// Transparent pages show what lies behind the view, which in a window of its own is the
// surface: it takes the holder's background.
void EngineSurface::followBackground()
{
    QPalette palette = m_surface->palette();
    palette.setColor(QPalette::Window, this->palette().color(QPalette::Window));
    m_surface->setPalette(palette);
}

// On the container while the keys come to the application's window instead of the surface.
bool EngineSurface::routeKeys(QEvent* event)
{
    QWidget* target = m_surface->focusWidget() ? m_surface->focusWidget() : m_view->focusProxy();
    if (!target)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // The page shows its caret and selection only while it believes it has the focus.
        QFocusEvent moved(event->type(), static_cast<QFocusEvent*>(event)->reason());
        QCoreApplication::sendEvent(target, &moved);
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        if (QGuiApplication::focusWindow() == m_surface->windowHandle())
            return false;
        QCoreApplication::sendEvent(target, event);
        return true;
    default:
        return false;
    }
}
