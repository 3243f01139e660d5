#pragma once

#include <QRectF>
#include <QSizeF>

#include <memory>

class QByteArray;
class QPainter;

// The one boundary to Qt SVG. Only the module (libquillmere_svg.so) links it; SvgDrawing
// opens the module at the first drawing made from an SVG file and reaches it through this
// interface alone, so that a start whose drawings are all kept (RenderCache) never loads it.
class SvgModule {
public:
    // Raised whenever this interface or the types it passes change.
    static constexpr int interfaceVersion = 1;

    class Drawing {
    public:
        virtual ~Drawing() = default;
        // The size the file gives, empty when it gives none.
        virtual QSizeF defaultSize() const = 0;
        virtual void render(QPainter* painter, const QRectF& bounds) = 0;
    };

    virtual ~SvgModule() = default;

    // The drawing `svg` describes, or null when it describes none.
    virtual std::unique_ptr<Drawing> open(const QByteArray& svg) = 0;
};

// The module's one exported function: the module for this interface version, or null when
// the versions differ.
using SvgModuleEntry = SvgModule* (*)(int interfaceVersion);
inline constexpr char svgModuleEntryName[] = "quillmere_svg_module";
