/*
 * Turns SVG bytes into drawings by handing them to a separately opened module. Each request
 * fetches the module first, and a failed opening becomes a null drawing, so callers must check the
 * result.
 */
#include "shared/theme/SvgDrawing.h"

#include "platform/ModuleFile.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcSvg, "quillmere.svg")

SvgModule* module()
{
    bool first = false;
    const OpenedModule<SvgModule>& opened
        = openModule<SvgModuleEntry>(SvgDrawing::modulePath(), svgModuleEntryName, &first);
    // A missing module is told apart before the general case, which would otherwise report it with
    // the opening error. Both warnings depend on the flag openModule fills in, so later failed
    // requests stay quiet.
    if (first && opened.failure == ModuleFailure::missing)
        qCWarning(lcSvg) << "the SVG module (libquillmere_svg.so) is missing: drawings from SVG files stay empty";
    else if (first && !opened.module)
        qCWarning(lcSvg) << "the SVG module could not be opened, drawings from SVG files stay empty:"
                         << (opened.failure == ModuleFailure::otherVersion ? u"it belongs to another version"_s
                                                                           : opened.error);
    return opened.module;
}

} // namespace

namespace SvgDrawing {

std::unique_ptr<SvgModule::Drawing> open(const QByteArray& svg)
{
    SvgModule* svgModule = module();
    return svgModule ? svgModule->open(svg) : nullptr;
}

QString modulePath() { return moduleFile("QUILLMERE_SVG_MODULE", u"libquillmere_svg.so"_s); }

} // namespace SvgDrawing
