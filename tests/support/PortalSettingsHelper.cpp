// A stand-in for the desktop portal's settings on the session bus it is given, in a process of
// its own, so that the application's side of the bus learns its types from nothing but itself.
// Takes the first colour scheme as its argument, prints "ready" once the name is owned, then
// reads lines from its input: "color-scheme N" or "accent-color R G B" change the value and
// send the change, as a desktop does when the person switches.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Rgb& c)
{
    arg.beginStructure();
    arg << c.r << c.g << c.b;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Rgb& c)
{
    arg.beginStructure();
    arg >> c.r >> c.g >> c.b;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(Rgb)

using SettingsMap = QMap<QString, QVariantMap>;

class PortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariantMap appearance;

    void set(const QString& key, const QVariant& value)
    {
        appearance.insert(key, value);
        emit SettingChanged(u"org.freedesktop.appearance"_s, key, QDBusVariant(value));
    }

public slots:
    SettingsMap ReadAll(const QStringList& namespaces)
    {
        SettingsMap out;
        if (namespaces.contains(u"org.freedesktop.appearance"_s))
            out.insert(u"org.freedesktop.appearance"_s, appearance);
        return out;
    }
    QDBusVariant Read(const QString&, const QString& key) { return QDBusVariant(appearance.value(key)); }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Rgb>();
    qDBusRegisterMetaType<SettingsMap>();
    PortalSettings portal;
    if (argc > 1)
        portal.appearance.insert(u"color-scheme"_s, QString::fromLocal8Bit(argv[1]).toUInt());
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !session.registerService(u"org.freedesktop.portal.Desktop"_s)) {
        std::fputs("cannot own org.freedesktop.portal.Desktop\n", stderr);
        return 1;
    }

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        const QStringList words = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == u"color-scheme")
            portal.set(words[0], words[1].toUInt());
        else if (words.size() == 4 && words[0] == u"accent-color")
            portal.set(words[0], QVariant::fromValue(Rgb{words[1].toDouble(), words[2].toDouble(),
                                                         words[3].toDouble()}));
        std::puts("sent");
        std::fflush(stdout);
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "PortalSettingsHelper.moc"
