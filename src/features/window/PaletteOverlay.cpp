#include "features/window/PaletteOverlay.h"

#include "features/palette/CommandPalette.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

PaletteOverlay::PaletteOverlay(AppStore& store, CommandTable::Hooks hooks, QWidget* window)
    : QWidget(window)
    , m_palette(new CommandPalette(store, std::move(hooks), this))
{
    setObjectName(u"paletteOverlay"_s);
    connect(m_palette, &CommandPalette::closeRequested, this, &PaletteOverlay::closeRequested);
    // The palette changes height as its list filters.
    m_palette->installEventFilter(this);
    // It covers the window however it is resized.
    window->installEventFilter(this);
    setGeometry(window->rect());
    place();
}

bool PaletteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == m_palette && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PaletteOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A click on the palette that it did not take itself comes up here: only the dimmed
    // layer closes.
    if (!m_palette->geometry().contains(event->position().toPoint()))
        emit closeRequested();
}

void PaletteOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(kDimming * 255)));
}

void PaletteOverlay::resizeEvent(QResizeEvent*) { place(); }

void PaletteOverlay::place()
{
    m_palette->move((width() - m_palette->width()) / 2, kTopPadding);
}
