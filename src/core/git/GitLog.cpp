/*
 * Defines the logging category that the git and gh code warns through.
 */
#include "core/git/GitLog.h"

Q_LOGGING_CATEGORY(lcGit, "quillmere.git")
