#pragma once

#include <QString>

#include <optional>
#include <thread>

// Qt reads the list of every installed font when it resolves its first font: a tenth of the
// work before the first frame, most of it in fontconfig. This reads it on a thread of its
// own while the GUI thread goes on with what needs no font yet (the saved state, the stores,
// the window's widgets); Qt's font list is locked while it is read, so a font asked for
// meanwhile waits for it instead of reading it again. Start it once the application object
// exists and the font configuration is loaded; the destructor waits for it, and it must go
// before the application object.
class FontListPreload {
public:
    FontListPreload();
    ~FontListPreload();
    FontListPreload(const FontListPreload&) = delete;
    FontListPreload& operator=(const FontListPreload&) = delete;

    // Whether a family of that name (in any case) is installed, asked of fontconfig, where
    // Qt's list comes from, so that choosing a family does not wait for the whole list.
    // Nothing when fontconfig is not loaded.
    static std::optional<bool> hasFamily(const QString& family);

private:
    std::thread m_thread;
};
