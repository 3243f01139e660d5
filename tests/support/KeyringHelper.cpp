// Works the app's keyring store in a process of its own, so that each test gets the
// session bus and Secret Service its own environment names.
// Usage: quillmere_keyring_helper <service> <step>...
// Steps, run in order: "load:<key>[,<key>...]" reads the keys with a new store and prints
// "loaded"; "get:<key>" prints "<key>=<value>" or "<key> none"; "set:<key>=<value>";
// "delete:<key>"; "settle" waits for the writes; "count:<key>" asks the Secret Service
// how many items the key has and prints "count <key>=<n>", or "count <key> failed".
// Every failure sentence of the store is printed as "failed: <sentence>".

#include "platform/SecretServiceStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

template <typename Signal>
bool waitFor(SecretServiceStore* store, Signal signal)
{
    QEventLoop loop;
    QObject::connect(store, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

QString count(const QString& service, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                       u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
    const QMap<QString, QString> attributes{{u"user"_s, key}, {u"server"_s, service}};
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return u"count "_s + key + u" failed"_s;
    qsizetype items = 0;
    for (const QVariant& list : reply.arguments())
        items += qdbus_cast<QList<QDBusObjectPath>>(list).size();
    return u"count %1=%2"_s.arg(key).arg(items);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QStringList steps = QCoreApplication::arguments().mid(1);
    if (steps.isEmpty()) {
        std::fputs("usage: quillmere_keyring_helper <service> <step>...\n", stderr);
        return 64;
    }
    const QString service = steps.takeFirst();
    auto makeStore = [&service] {
        auto store = std::make_unique<SecretServiceStore>(service);
        QObject::connect(store.get(), &SecretServiceStore::failed, [](const QString& sentence) {
            print(u"failed: "_s + sentence);
        });
        return store;
    };
    std::unique_ptr<SecretServiceStore> store = makeStore();

    for (const QString& step : std::as_const(steps)) {
        const QString verb = step.section(u':', 0, 0);
        const QString rest = step.section(u':', 1);
        if (verb == u"load"_s) {
            if (store->isWriting() && !waitFor(store.get(), &SecretServiceStore::settled))
                return 2;
            store = makeStore();
            store->load(rest.split(u','));
            if (!store->isLoaded() && !waitFor(store.get(), &SecretServiceStore::loaded))
                return 2;
            print(u"loaded"_s);
        } else if (verb == u"get"_s) {
            const std::optional<QString> value = store->get(rest);
            print(value ? rest + u'=' + *value : rest + u" none"_s);
        } else if (verb == u"set"_s) {
            store->set(rest.section(u'=', 1), rest.section(u'=', 0, 0));
        } else if (verb == u"delete"_s) {
            store->set(std::nullopt, rest);
        } else if (verb == u"settle"_s) {
            if (store->isWriting() && !waitFor(store.get(), &SecretServiceStore::settled))
                return 2;
            print(u"settled"_s);
        } else if (verb == u"count"_s) {
            print(count(service, rest));
        } else {
            std::fprintf(stderr, "unknown step %s\n", qPrintable(step));
            return 64;
        }
    }
    return 0;
}
