#pragma once

#include <QCoroTask>

#include <optional>

class QDialog;

// Waits, without a nested event loop, until an open dialog finishes. Gives its result
// code, or none when the dialog is destroyed first (its window closed with the
// application, its parent deleted). The caller resumes from the event loop, never from
// inside the dialog's own done().
QCoro::Task<std::optional<int>> awaitDialog(QDialog* dialog);
