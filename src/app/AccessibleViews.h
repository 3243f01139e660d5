#pragma once

// What assistive technology reads of the views that draw themselves: the sidebar's rows,
// the transcript's rows, the diff's lines, the terminal's screen, chips, counts and drawn
// labels. Qt asks for an interface only when something reads the tree, so nothing here
// costs anything while no reader is active.
namespace AccessibleViews {

// Installs the interface factory; later calls do nothing.
void install();

} // namespace AccessibleViews
