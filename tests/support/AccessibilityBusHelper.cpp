// A stand-in for the desktop's accessibility bus launcher on the session bus it is given:
// it says that a screen reader is on and hands out the session bus itself as the
// accessibility bus, so that an application on that bus turns its accessibility on as it
// would under a real screen reader. Prints "ready" once the name is owned; runs until ended.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>

#include <cstdio>

using namespace Qt::StringLiterals;

class BusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    explicit BusAdaptor(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
public slots:
    QString GetAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
};

class StatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ isEnabled)
public:
    explicit StatusAdaptor(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    bool isEnabled() const { return true; }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QObject bus;
    new BusAdaptor(&bus);
    new StatusAdaptor(&bus);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.registerObject(u"/org/a11y/bus"_s, &bus) || !session.registerService(u"org.a11y.Bus"_s)) {
        std::fputs("cannot own org.a11y.Bus\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "AccessibilityBusHelper.moc"
