/*
 * Posts desktop notifications over the session bus and reports clicks on them. A post goes
 * straight out once the service's capabilities are known; until then it waits in a queue that the
 * capability answer empties, by sending or by dropping. Each successful post files its user info
 * under the id the service gave it. The two bus signals work on that table: an invoked action
 * looks an entry up to emit the click, and a closed notification removes its entry.
 */
#include "platform/UserNotificationCenter.h"

#include "platform/PlatformLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

const QString UserNotificationCenter::service = u"org.freedesktop.Notifications"_s;
const QString UserNotificationCenter::path = u"/org/freedesktop/Notifications"_s;
const QString UserNotificationCenter::interfaceName = u"org.freedesktop.Notifications"_s;

namespace {
const QString defaultAction = u"default"_s;
}

UserNotificationCenter::UserNotificationCenter(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // The slots are named as text, so their names and parameter types must stay in step with the
    // private slots in the header; a mismatch shows only at run time.
    m_bus.connect(service, path, interfaceName, u"ActionInvoked"_s, this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interfaceName, u"NotificationClosed"_s, this,
                  SLOT(onClosed(uint, uint)));
}

UserNotificationCenter& UserNotificationCenter::shared()
{
    // Allocated and never deleted, so no destructor runs during static teardown, when the
    // application object may already be gone.
    static UserNotificationCenter* center = new UserNotificationCenter(QDBusConnection::sessionBus());
    return *center;
}

void UserNotificationCenter::add(Content content)
{
    if (m_capabilities) {
        notify(content);
        return;
    }
    // Whether the body is read as markup decides how it is written: ask once, and hold
    // the posts that come meanwhile.
    m_waiting.append(std::move(content));
    // One question serves every post made while it is under way; the answer handles the whole
    // queue.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interfaceName, u"GetCapabilities"_s);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // Cleared on failure as well as success, otherwise no later post would ask again.
        m_askingCapabilities = false;
        if (reply.isError()) {
            // No service answers: drop what waited and ask again at the next post, since
            // a notification daemon may start later in the session.
            qCWarning(lcPlatform) << "Dropped" << m_waiting.size()
                                  << "notifications: no notification service answers:" << reply.error().message();
            m_waiting.clear();
            return;
        }
        // Set before the queue is sent, because notify() reads it to decide on escaping. An empty
        // list still counts as an answer, so later posts skip the queue.
        m_capabilities = reply.value();
        const QList<Content> waiting = std::exchange(m_waiting, {});
        for (const Content& c : waiting)
            notify(c);
    });
}

void UserNotificationCenter::notify(const Content& content)
{
    // With markup a body of "a < b" goes out as "a &lt; b"; without it the text is sent unchanged,
    // since the entities would show literally.
    const bool markup = m_capabilities && m_capabilities->contains(u"body-markup"_s);
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, u"quillmere"_s);
    if (content.sound)
        hints.insert(u"sound-name"_s, u"message-new-instant"_s);
    else
        hints.insert(u"suppress-sound"_s, true);

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interfaceName, u"Notify"_s);
    // The argument order and types are the Notify method's signature, hence the explicit uint and
    // int. The id 0 replaces no earlier notification, and -1 leaves the display time to the
    // service.
    message << u"Quillmere"_s << uint(0) << QString() << content.title
            << (markup ? content.body.toHtmlEscaped() : content.body)
            << QStringList{defaultAction, u"Open"_s} << hints << int(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    const QVariantMap userInfo = content.userInfo;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, userInfo](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            qCWarning(lcPlatform) << "A notification was not shown:" << reply.error().message();
        else
            m_shown.insert(reply.value(), userInfo);
    });
}

void UserNotificationCenter::onActionInvoked(uint id, const QString& actionKey)
{
    // Ids without an entry here are ignored, as are actions other than the default one.
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd() || actionKey != defaultAction)
        return;
    emit clicked(*it);
}

void UserNotificationCenter::onClosed(uint id, uint)
{
    m_shown.remove(id);
}
