/*
 * Turns SVG bytes into drawings painted by a QSvgRenderer, behind an interface reached through one
 * exported function. A caller of the same interface version gets the module and opens drawings
 * from it.
 */
#include "shared/theme/SvgModule.h"

#include <QSvgRenderer>

namespace {

class SvgFile final : public SvgModule::Drawing {
public:
    explicit SvgFile(const QByteArray& svg) : m_renderer(svg) {}

    bool isValid() const { return m_renderer.isValid(); }
    QSizeF defaultSize() const override { return m_renderer.defaultSize(); }
    void render(QPainter* painter, const QRectF& bounds) override { m_renderer.render(painter, bounds); }

private:
    QSvgRenderer m_renderer;
};

class Module final : public SvgModule {
public:
    std::unique_ptr<SvgModule::Drawing> open(const QByteArray& svg) override
    {
        auto drawing = std::make_unique<SvgFile>(svg);
        // Bytes that did not load as SVG give null rather than a drawing.
        if (!drawing->isValid())
            return nullptr;
        return drawing;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT SvgModule* quillmere_svg_module(int interfaceVersion)
{
    if (interfaceVersion != SvgModule::interfaceVersion)
        return nullptr;
    // Made on the first matching call and kept here: callers must not delete it.
    static Module module;
    return &module;
}
