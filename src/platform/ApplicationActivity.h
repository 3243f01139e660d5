#pragma once

#include <functional>

// Whether the application is the one the user is working in (its window is active).
// The core cannot see windows: the interface installs the query at start-up, tests
// install their own. Until then the application counts as not active.
namespace ApplicationActivity {

using Query = std::function<bool()>;

bool isActive();

// An empty query restores the default (not active).
void setQuery(Query query);

} // namespace ApplicationActivity
