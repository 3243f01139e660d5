#pragma once

// How a page's navigation came about, as far as the decision about it needs to know: the
// engine reports script navigations through links (`a.click()`) as link clicks too.
enum class WebNavigation { linkClicked, other };
