#pragma once

#include "features/terminal/TerminalView.h"

#include <QByteArray>
#include <QObject>

// What a view sends to its program, all of it.
struct Sent {
    explicit Sent(TerminalView& view)
    {
        QObject::connect(&view, &TerminalView::input, &view, [this](const QByteArray& b) { bytes += b; });
    }
    QByteArray bytes;
};
