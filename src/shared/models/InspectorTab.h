#pragma once

#include "shared/models/RawEnum.h"

// The inspector's tabs, in the order of the tab bar. The raw value is the tab's title and
// its identity; a tab is also what "show inspector tab" requests carry.
enum class InspectorTab { changes, pr, terminal, run, preview };

template <>
struct RawEnumTable<InspectorTab> {
    static constexpr std::array<std::pair<InspectorTab, const char*>, 5> cases{{
        {InspectorTab::changes, "Changes"},
        {InspectorTab::pr, "PR"},
        {InspectorTab::terminal, "Terminal"},
        {InspectorTab::run, "Run"},
        {InspectorTab::preview, "Preview"},
    }};
};

// The symbol name drawn beside the tab's title.
inline QString inspectorTabSymbol(InspectorTab tab)
{
    using namespace Qt::StringLiterals;
    switch (tab) {
    case InspectorTab::changes: return u"plusminus"_s;
    case InspectorTab::pr: return u"arrow.triangle.pull"_s;
    case InspectorTab::terminal: return u"terminal"_s;
    case InspectorTab::run: return u"play.fill"_s;
    case InspectorTab::preview: return u"safari"_s;
    }
    return {};
}
