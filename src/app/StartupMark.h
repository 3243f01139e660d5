#pragma once

class QWidget;

// For the start-up benchmark: after the window's first paint, one line with the time
// (milliseconds since the epoch) and the GUI thread's user and system time (microseconds)
// and page faults so far is appended to the file that QUILLMERE_STARTUP_MARK names; after
// the first paint of a transcript row, another, "transcript <time>".
namespace StartupMark {

// Does nothing unless the variable is set.
void watch(QWidget* window);

} // namespace StartupMark
