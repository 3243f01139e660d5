/*
 * Configures the shared EmptyState with a 130-pixel illustration and fixed guidance text, limits
 * the text width and adds the glow.
 */
#include "features/cloud/CloudEmptyState.h"

#include "shared/theme/AccentGlow.h"

using namespace Qt::StringLiterals;

CloudEmptyState::CloudEmptyState(QWidget* parent)
    : EmptyState(Art{u"CloudProject"_s, QSize(130, 130)}, QString(),
                 u"Pick a file to view or edit it. Saves go straight to Quillmere, with version history, like the web editor."_s,
                 parent)
{
    setTextWidth(380);
    accentGlow(this, 0.1);
}
