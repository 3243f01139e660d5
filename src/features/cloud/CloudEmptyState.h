#pragma once

#include "shared/components/EmptyState.h"

// What the cloud pane shows while no file is open: the illustration, the project's name
// and how to begin, centred on a faint accent glow.
class CloudEmptyState : public EmptyState {
    Q_OBJECT
public:
    explicit CloudEmptyState(QWidget* parent = nullptr);
};
