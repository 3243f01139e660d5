#pragma once

#include <QLoggingCategory>

// Failures the views swallow (a detached action that threw, a dialog that could not open).
Q_DECLARE_LOGGING_CATEGORY(lcUi)
