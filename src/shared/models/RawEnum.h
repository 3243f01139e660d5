#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Enumerations that are stored or exchanged as text. Each one specialises RawEnumTable
// with `cases`, an array of (value, raw text) pairs in the enumeration's own order.
template <typename E>
struct RawEnumTable;

// The raw text of a case.
template <typename E>
QString rawValue(E value)
{
    for (const auto& [c, raw] : RawEnumTable<E>::cases) {
        if (c == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

// The case whose raw text is exactly `raw` (case-sensitive), if any.
template <typename E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto& [c, text] : RawEnumTable<E>::cases) {
        if (raw == QLatin1StringView(text))
            return c;
    }
    return std::nullopt;
}

// Every case, in order.
template <typename E>
constexpr auto allCases()
{
    std::array<E, RawEnumTable<E>::cases.size()> result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = RawEnumTable<E>::cases[i].first;
    return result;
}
