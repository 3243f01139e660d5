#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The user's choice of appearance, stored under "appearance" by its raw value.
class AppearanceMode {
public:
    enum Value { dark, light, system };

    constexpr AppearanceMode(Value v = dark) : m_value(v) {} // NOLINT: implicit like an enum

    // In the order the settings list them.
    static QList<AppearanceMode> allCases() { return {dark, light, system}; }
    static std::optional<AppearanceMode> fromRawValue(const QString& raw);
    // The stored choice; missing or unknown text reads as dark.
    static AppearanceMode current();

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    QString label() const;
    QString id() const { return rawValue(); }

    // Puts this mode into effect for the whole application.
    void apply() const;

    constexpr bool operator==(const AppearanceMode&) const = default;

private:
    Value m_value;
};

inline size_t qHash(AppearanceMode m, size_t seed = 0) { return qHash(m.rawValue(), seed); }
