#pragma once

// The sidebar's one column grid, from a row's left edge: every kind of row (a workspace,
// a cloud project) puts its tile and its title on the same columns, so the sections line up.
namespace SidebarGrid {

// The tile's left edge and side.
constexpr int kTileLeft = 9;
constexpr int kTileSide = 24;
// The title's left edge.
constexpr int kTitleLeft = 50;

} // namespace SidebarGrid
