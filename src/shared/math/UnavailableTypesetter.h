#pragma once

#include "shared/math/MathTypesetter.h"

// The typesetter until a native one exists: every formula is an error, so inline math
// shows as its monospaced source and display math goes to the web fallback.
class UnavailableTypesetter : public MathTypesetter {
public:
    Result typeset(const QString& latex, qreal fontSize, const QColor& color, Style style) override;
};
