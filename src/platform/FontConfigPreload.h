#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the application
// connects to the display and checks for a running instance: the first text needs it, and
// read on the GUI thread it was about a sixth of the work before the first frame. Does
// nothing when fontconfig is not loaded. Wait before the first font is asked for (the
// GUI thread would otherwise read it a second time); the destructor waits too.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    void wait();

private:
    std::thread m_thread;
};
