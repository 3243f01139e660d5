/*
 * Puts the model name from the settings before an agent's presets: a stored "sonnet" leaves the
 * three Claude names in their order, while an unlisted name makes four.
 */
#include "features/chat/ModelPresets.h"

#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace ModelPresets {

QStringList models(AgentKind agent)
{
    const bool codex = agent == AgentKind::codex;
    const QString stored = UserDefaults::standard().stringValue(codex ? u"codexModel"_s : u"claudeModel"_s);
    const QStringList presets = codex ? QStringList{} : QStringList{u"opus"_s, u"sonnet"_s, u"haiku"_s};
    if (!stored.isEmpty() && !presets.contains(stored))
        return QStringList{stored} + presets;
    return presets;
}

} // namespace ModelPresets
