#pragma once

#include <QDBusConnection>
#include <QString>

// The count shown on the application's launcher icon: the Unity launcher-entry signal
// on the session bus, which docks and task managers (KDE Plasma, Ubuntu's dock and
// others) draw as a badge. Without a session bus nothing is shown and nothing fails.
class LauncherBadge {
public:
    // `appUri` names the desktop entry, as "application://quillmere.desktop".
    LauncherBadge(QString appUri, QDBusConnection bus);

    // The application's badge on the session bus.
    static LauncherBadge& shared();

    // Shows the number, or no badge at all for 0 or less.
    void setCount(qint64 count);

    static const QString interfaceName;
    static const QString objectPath;

private:
    QString m_appUri;
    QDBusConnection m_bus;
    bool m_warned = false;
};
