#pragma once

#include <QString>
#include <QStringView>

// The output of a command as the terminal block shows it.
namespace TerminalOutput {

// Only the tail is shown, with no mark where text was dropped.
inline constexpr qsizetype kTailLength = 8000;

// The last kTailLength characters, then without terminal control sequences (colours,
// line erasure, cursor moves). The tail is cut first, so the result can be shorter than
// kTailLength and a sequence cut in half at its start stays partly in place; everything
// else (other escape sequences, carriage returns, tabs) is left as it is.
QString cleaned(QStringView output);

} // namespace TerminalOutput
