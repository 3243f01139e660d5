/*
 * Converts the choice of appearance to and from its stored text, names it for display, and hands
 * it to the shared Appearance to take effect.
 */
#include "shared/theme/AppearanceMode.h"

#include "platform/UserDefaults.h"
#include "shared/theme/Appearance.h"

using namespace Qt::StringLiterals;

std::optional<AppearanceMode> AppearanceMode::fromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps one spelling for both directions. The match is exact, so
    // "Dark" with a capital finds nothing.
    for (AppearanceMode m : allCases()) {
        if (m.rawValue() == raw)
            return m;
    }
    return std::nullopt;
}

AppearanceMode AppearanceMode::current()
{
    const QString raw = UserDefaults::standard().stringValue(u"appearance"_s);
    return fromRawValue(raw).value_or(dark);
}

QString AppearanceMode::rawValue() const
{
    switch (m_value) {
    case dark: return u"dark"_s;
    case light: return u"light"_s;
    case system: return u"system"_s;
    }
    return u"dark"_s;
}

QString AppearanceMode::label() const
{
    switch (m_value) {
    case dark: return u"Dark"_s;
    case light: return u"Light"_s;
    case system: return u"Match System"_s;
    }
    return QString();
}

void AppearanceMode::apply() const { Appearance::shared().setMode(*this); }
