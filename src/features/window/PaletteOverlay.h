#pragma once

#include "features/commands/CommandTable.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppStore;
class CommandPalette;

// The command palette over its window: a layer of black at 25 % over the whole window,
// the palette centred 90 px below the top. A click on the layer outside the palette asks
// to close, as does the palette itself; the owner then deletes the overlay.
class PaletteOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopPadding = 90;
    static constexpr double kDimming = 0.25;

    PaletteOverlay(AppStore& store, CommandTable::Hooks hooks, QWidget* window);

    CommandPalette* palette() const { return m_palette; }

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    CommandPalette* m_palette;
};
