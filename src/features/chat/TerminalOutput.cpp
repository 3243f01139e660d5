/*
 * Cuts the output to its tail first, so the cleaning handles at most kTailLength characters.
 */
#include "features/chat/TerminalOutput.h"

#include "shared/text/Text.h"

namespace TerminalOutput {

QString cleaned(QStringView output)
{
    return Text::removeControlSequences(Text::suffix(output, kTailLength));
}

} // namespace TerminalOutput
