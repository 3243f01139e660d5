/*
 * Turns a finished agent turn into a desktop notification, and a click on it back into a selected
 * workspace. The two halves share only the user-info map: turnFinished() stores the workspace's id
 * there as text, and workspaceOf() reads it back for open(), which looks the workspace up afresh
 * in the store.
 */
#include "core/appstore/Notifier.h"

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "shared/models/JsonCoding.h"

using namespace Qt::StringLiterals;

namespace Notifier {

const QString notifyOnFinishKey = u"notifyOnFinish"_s;
const QString workspaceKey = u"workspace"_s;

void turnFinished(const Workspace& workspace, bool failed)
{
    if (!UserDefaults::standard().boolValue(notifyOnFinishKey, true))
        return;
    UserNotificationCenter::Content content;
    content.title = workspace.name + (failed ? u" needs attention"_s : u" is done"_s);
    content.body = agentDisplayName(workspace.agent) + u" finished its turn on "_s + workspace.branch + u'.';
    content.userInfo.insert(workspaceKey, JsonCoding::uuidText(workspace.id));
    UserNotificationCenter::shared().add(std::move(content));
}

std::optional<QUuid> workspaceOf(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(workspaceKey);
    // A missing entry gives an invalid variant and ends here too; a number or other type is
    // refused rather than converted by toString().
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return JsonCoding::parseUuid(value.toString());
}

bool open(AppStore& store, const QVariantMap& userInfo)
{
    const std::optional<QUuid> id = workspaceOf(userInfo);
    if (!id)
        return false;
    // The workspace may have been archived or deleted since the turn ended; selecting it
    // then would show a workspace that the sidebar no longer lists.
    const std::optional<Workspace> w = store.workspace(*id);
    if (!w || w->archived)
        return false;
    store.select(*id);
    return true;
}

} // namespace Notifier
