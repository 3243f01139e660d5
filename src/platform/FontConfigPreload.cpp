#include "platform/FontConfigPreload.h"

#include <dlfcn.h>

FontConfigPreload::FontConfigPreload()
{
    // Looked up rather than linked: the GUI library brings fontconfig in, and its first use
    // loads the configuration once for the whole process.
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
        m_thread = std::thread(init);
}

FontConfigPreload::~FontConfigPreload() { wait(); }

void FontConfigPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
