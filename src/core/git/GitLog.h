#pragma once

#include <QLoggingCategory>

// The trace of the git and gh layers: failures they go on without. Never git's words about
// a remote (fetch, clone): an address it prints may carry credentials.
Q_DECLARE_LOGGING_CATEGORY(lcGit)
