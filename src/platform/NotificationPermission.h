#pragma once

// Desktop notifications need no permission on Linux. Asking is a capabilities probe of
// the notification service whose answer nobody waits for; it also starts a service
// that is activated on demand, so that the first real notification is not delayed.
namespace NotificationPermission {

void request();

} // namespace NotificationPermission
