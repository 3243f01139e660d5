#include "shared/theme/AppearanceMode.h"

#include "platform/UserDefaults.h"
#include "shared/theme/Appearance.h"

std::optional<AppearanceMode> AppearanceMode::fromRawValue(const QString& raw)
{
    for (AppearanceMode m : allCases()) {
        if (m.rawValue() == raw)
            return m;
    }
    return std::nullopt;
}

AppearanceMode AppearanceMode::current()
{
    const QString raw = UserDefaults::standard().stringValue(QStringLiteral("appearance"));
    return fromRawValue(raw).value_or(dark);
}

QString AppearanceMode::rawValue() const
{
    switch (m_value) {
    case dark: return QStringLiteral("dark");
    case light: return QStringLiteral("light");
    case system: return QStringLiteral("system");
    }
    return QStringLiteral("dark");
}

QString AppearanceMode::label() const
{
    switch (m_value) {
    case dark: return QStringLiteral("Dark");
    case light: return QStringLiteral("Light");
    case system: return QStringLiteral("Match System");
    }
    return QString();
}

void AppearanceMode::apply() const { Appearance::shared().setMode(*this); }
