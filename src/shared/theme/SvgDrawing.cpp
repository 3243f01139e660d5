#include "shared/theme/SvgDrawing.h"

#include "platform/ModuleFile.h"

#include <QHash>
#include <QLibrary>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcSvg, "quillmere.svg")

SvgModule* open(const QString& path)
{
    if (path.isEmpty()) {
        qCWarning(lcSvg) << "the SVG module (libquillmere_svg.so) is missing: drawings from SVG files stay empty";
        return nullptr;
    }
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<SvgModuleEntry>(library.resolve(svgModuleEntryName));
    SvgModule* module = entry ? entry(SvgModule::interfaceVersion) : nullptr;
    if (!module)
        qCWarning(lcSvg) << "the SVG module could not be opened, drawings from SVG files stay empty:"
                         << (entry ? u"it belongs to another version"_s : library.errorString());
    return module;
}

// Each file is opened once: one that failed stays failed.
SvgModule* module()
{
    static QHash<QString, SvgModule*> modules;
    const QString path = SvgDrawing::modulePath();
    auto it = modules.find(path);
    if (it == modules.end())
        it = modules.insert(path, open(path));
    return *it;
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
