#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

// How many of the window's pixels on the screen are plainly red. Web pages draw in a
// window of their own inside it, which only a grab of the screen sees.
inline int redOnScreen(const QWidget& window)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return red;
}
