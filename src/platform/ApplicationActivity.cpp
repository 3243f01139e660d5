/*
 * Keeps one process-wide callback, created on first use, and asks it afresh on each call to
 * isActive().
 */
#include "platform/ApplicationActivity.h"

namespace ApplicationActivity {

namespace {
Query& current()
{
    static Query query;
    return query;
}
} // namespace

bool isActive()
{
    const Query& query = current();
    return query ? query() : false;
}

void setQuery(Query query)
{
    current() = std::move(query);
}

} // namespace ApplicationActivity
