#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusMessage;

// Desktop notifications through the org.freedesktop.Notifications service on the session
// bus. Every call is asynchronous: posting never waits for the service, and a missing or
// failing service only means that nothing is shown.
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    struct Content {
        // Plain text, both of them.
        QString title;
        QString body;
        // Handed back by clicked() when the user clicks the notification.
        QVariantMap userInfo;
        bool sound = true;
    };

    explicit UserNotificationCenter(QDBusConnection bus, QObject* parent = nullptr);

    // The application's centre on the session bus.
    static UserNotificationCenter& shared();

    // Shows the notification at once. The body is escaped when the service reads markup
    // in it, so that text from outside shows as it is.
    void add(Content content);

    static const QString service;
    static const QString path;
    static const QString interfaceName;

signals:
    // The user clicked a notification posted here (its default action).
    void clicked(const QVariantMap& userInfo);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    void notify(const Content& content);

    QDBusConnection m_bus;
    // The service's capabilities once it answered; until then posts wait in m_waiting.
    std::optional<QStringList> m_capabilities;
    bool m_askingCapabilities = false;
    QList<Content> m_waiting;
    // The user info of each notification still on screen, by the service's id.
    QHash<uint, QVariantMap> m_shown;
};
