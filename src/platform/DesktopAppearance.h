#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

// The desktop's light/dark preference and accent colour, read from the XDG desktop
// portal's settings ("org.freedesktop.appearance") and followed live. Without a portal
// (or before it answers) there is no preference and no accent.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    enum class Scheme { noPreference, dark, light };

    explicit DesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    // Subscribes to changes and asks for the current values; never blocks.
    void start();

    Scheme scheme() const { return m_scheme; }
    bool prefersDark() const { return m_scheme == Scheme::dark; }
    // 0xRRGGBB, when the desktop offers an accent colour.
    std::optional<quint32> accentRgb() const { return m_accent; }
    // The first read has come back, with values or with an error.
    bool answered() const { return m_answered; }

    // The portal's value forms: "color-scheme" is a uint32 (0 none, 1 dark, 2 light);
    // "accent-color" is a (ddd) in 0…1, anything outside meaning "not set".
    static Scheme schemeFrom(const QVariant& value);
    static std::optional<quint32> accentFrom(const QVariant& value);

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool apply(const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    Scheme m_scheme = Scheme::noPreference;
    std::optional<quint32> m_accent;
    bool m_answered = false;
    bool m_started = false;
};
