/*
 * Reads Qt's font family list on a background thread and, separately, answers whether one family
 * is installed. The thread starts with the object and is joined by its destructor; its result is
 * discarded, as the point is to have Qt's list filled. The family check shares no state with that
 * thread: it calls fontconfig through function pointers found at run time.
 */
#include "platform/gui/FontListPreload.h"

#include <QFontDatabase>

#include <dlfcn.h>

FontListPreload::FontListPreload()
    : m_thread([] { QFontDatabase::families(); })
{
}

FontListPreload::~FontListPreload() { m_thread.join(); }

std::optional<bool> FontListPreload::hasFamily(const QString& family)
{
    // Looked up rather than linked, as the configuration's preload does: Qt's GUI library
    // brings fontconfig in. The types are fontconfig's public ones.
    struct FontSet {
        // The field order and types must match fontconfig's own struct, since the pointer it
        // returns is read through this one.
        int nfont;
        int sfont;
        void** fonts;
    };
    using PatternCreate = void* (*)();
    using PatternAddString = int (*)(void*, const char*, const unsigned char*);
    using ObjectSetBuild = void* (*)(const char*, ...);
    using FontList = FontSet* (*)(void*, void*, void*);
    using FontSetDestroy = void (*)(FontSet*);
    using ObjectSetDestroy = void (*)(void*);
    using PatternDestroy = void (*)(void*);
    using PatternGetString = int (*)(void*, const char*, int, unsigned char**);
    static const auto patternCreate = reinterpret_cast<PatternCreate>(::dlsym(RTLD_DEFAULT, "FcPatternCreate"));
    static const auto patternAddString =
        reinterpret_cast<PatternAddString>(::dlsym(RTLD_DEFAULT, "FcPatternAddString"));
    static const auto objectSetBuild = reinterpret_cast<ObjectSetBuild>(::dlsym(RTLD_DEFAULT, "FcObjectSetBuild"));
    static const auto fontList = reinterpret_cast<FontList>(::dlsym(RTLD_DEFAULT, "FcFontList"));
    static const auto fontSetDestroy = reinterpret_cast<FontSetDestroy>(::dlsym(RTLD_DEFAULT, "FcFontSetDestroy"));
    static const auto objectSetDestroy =
        reinterpret_cast<ObjectSetDestroy>(::dlsym(RTLD_DEFAULT, "FcObjectSetDestroy"));
    static const auto patternDestroy = reinterpret_cast<PatternDestroy>(::dlsym(RTLD_DEFAULT, "FcPatternDestroy"));
    static const auto patternGetString =
        reinterpret_cast<PatternGetString>(::dlsym(RTLD_DEFAULT, "FcPatternGetString"));
    // One missing symbol is enough to give no answer, so that below this point each pointer can be
    // called unchecked.
    if (!patternCreate || !patternAddString || !objectSetBuild || !fontList || !fontSetDestroy || !objectSetDestroy
        || !patternDestroy || !patternGetString)
        return std::nullopt;

    // Qt lists fontconfig's generic families too, under these names.
    for (const char* generic : {"Serif", "Sans Serif", "Monospace"}) {
        if (family.compare(QLatin1StringView(generic), Qt::CaseInsensitive) == 0)
            return true;
    }
    void* pattern = patternCreate();
    const QByteArray name = family.toUtf8();
    patternAddString(pattern, "family", reinterpret_cast<const unsigned char*>(name.constData()));
    // The list of names ends at a null pointer; the cast makes sure a pointer is passed through
    // the variadic call.
    void* objects = objectSetBuild("family", static_cast<const char*>(nullptr));
    FontSet* fonts = fontList(nullptr, pattern, objects);
    // fontconfig's listing also ignores blanks; Qt lists each of a font's family names and
    // compares them ignoring case only.
    bool found = false;
    // The listing only narrows the candidates. Asked for "DejaVuSans", it can return a font named
    // "DejaVu Sans", which the comparison then rejects.
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        unsigned char* value = nullptr;
        // A font can carry several family names, for instance one per language; the index k walks
        // them until fontconfig returns something other than 0, its code for a match.
        for (int k = 0; !found && patternGetString(fonts->fonts[i], "family", k, &value) == 0; ++k)
            found = family.compare(QString::fromUtf8(reinterpret_cast<const char*>(value)), Qt::CaseInsensitive) == 0;
    }
    if (fonts)
        fontSetDestroy(fonts);
    // The object set and the pattern belong to this function and are released whether or not a
    // list came back.
    objectSetDestroy(objects);
    patternDestroy(pattern);
    return found;
}
