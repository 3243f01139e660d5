#pragma once

#include <QSet>

#include <optional>

// The one rule of the store's keyed fields (per chat, per workspace, per agent): compare,
// then set or, for none, remove the entry. `assign` answers whether the map changed, so
// that the caller signals the key only for a real change.
namespace KeyedEntry {

template <typename Map, typename Key, typename Value>
bool assign(Map& map, const Key& key, std::optional<Value> value)
{
    const auto it = map.constFind(key);
    const bool present = it != map.constEnd();
    if (!value) {
        if (!present)
            return false;
        map.remove(key);
        return true;
    }
    if (present && *it == *value)
        return false;
    map.insert(key, std::move(*value));
    return true;
}

// A set's entries are their own value: present or not.
template <typename Key>
bool assign(QSet<Key>& set, const Key& key, bool member)
{
    if (set.contains(key) == member)
        return false;
    if (member)
        set.insert(key);
    else
        set.remove(key);
    return true;
}

// The entry under `key`, or none.
template <typename Map, typename Key>
std::optional<typename Map::mapped_type> value(const Map& map, const Key& key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace KeyedEntry
