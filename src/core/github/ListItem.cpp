#include "core/github/ListItem.h"

using namespace Qt::StringLiterals;

namespace GitHub {

size_t qHash(const ListItem& item, size_t seed)
{
    // Absent and empty optional texts must hash apart, as they compare apart.
    const auto opt = [](const std::optional<QString>& s) { return s ? u"1"_s + *s : QString(); };
    return qHashMulti(seed, item.number, item.title, item.detail, opt(item.head), opt(item.base),
                      opt(item.body), item.url, item.crossRepo);
}

} // namespace GitHub
