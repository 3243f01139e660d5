#pragma once

#include "shared/models/Workspace.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class AppStore;

// The desktop notification of a finished agent turn, and what a click on it does.
namespace Notifier {

// "notifyOnFinish" in the user defaults; only a stored false turns it off.
extern const QString notifyOnFinishKey;
// The user-info entry that names the workspace, as its upper-case UUID text.
extern const QString workspaceKey;

// Posts "<name> is done" (or "needs attention" when the turn failed) unless the user
// turned these notifications off. Never waits and never reports a failure.
void turnFinished(const Workspace& workspace, bool failed);

// The workspace a clicked notification names.
std::optional<QUuid> workspaceOf(const QVariantMap& userInfo);

// Selects the workspace a clicked notification names, when it still exists and is not
// archived; true when it did.
bool open(AppStore& store, const QVariantMap& userInfo);

} // namespace Notifier
