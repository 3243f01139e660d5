#pragma once

#include <QHashFunctions>

#include <optional>
#include <type_traits>
#include <variant>

// Hashing that combines every field of a record in order, so that equal records hash
// equally; optional fields mix in whether they hold a value, so that absent and a
// default value hash apart, as they compare apart.
namespace ModelHash {

inline size_t mix(size_t seed, size_t h) noexcept
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
size_t one(size_t seed, const T& value) noexcept
{
    if constexpr (std::is_enum_v<T>)
        return mix(seed, ::qHash(static_cast<std::underlying_type_t<T>>(value), 0));
    else
        return mix(seed, qHash(value, 0));
}

template <typename T>
size_t one(size_t seed, const std::optional<T>& value) noexcept
{
    seed = mix(seed, value.has_value() ? 1 : 0);
    return value ? one(seed, *value) : seed;
}

template <typename... Ts>
size_t all(size_t seed, const Ts&... values) noexcept
{
    ((seed = one(seed, values)), ...);
    return seed;
}

// A variant hashes its case's position first, then the case's value.
template <typename... Ts>
size_t variant(size_t seed, const std::variant<Ts...>& value) noexcept
{
    seed = mix(seed, value.index());
    return std::visit([seed](const auto& v) { return qHash(v, seed); }, value);
}

} // namespace ModelHash
