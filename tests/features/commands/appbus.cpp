/*
 * Posts commands on the shared AppBus and checks who receives them and when. Lambdas connected to
 * its signals note what arrives, and the notes are compared straight after each post with no event
 * loop in between, so delivery has to be direct.
 */
#include "TestRegistry.h"

#include "features/commands/AppBus.h"

#include <QTest>

using namespace Qt::StringLiterals;

class AppBusTest : public QObject {
    Q_OBJECT
private slots:
    // Each post reaches the observers of its own command, and they have all run by the
    // time the post returns.
    void observersRunBeforeThePostReturns()
    {
        AppBus& bus = AppBus::shared();
        // The bus outlives the test while the lambdas capture its locals, so the connections are
        // tied to this object and end with it.
        QObject observer;
        QStringList seen;
        connect(&bus, &AppBus::addRepository, &observer, [&] { seen << u"add"_s; });
        connect(&bus, &AppBus::commandPalette, &observer, [&] { seen << u"palette"_s; });
        connect(&bus, &AppBus::newChatTab, &observer, [&] { seen << u"chat"_s; });
        QList<InspectorTab> tabs;
        connect(&bus, &AppBus::showInspectorTab, &observer, [&](InspectorTab tab) { tabs << tab; });
        // A second observer of the same command is reached too.
        int alsoSeen = 0;
        connect(&bus, &AppBus::commandPalette, &observer, [&] { ++alsoSeen; });

        bus.postAddRepository();
        QCOMPARE(seen, QStringList{u"add"_s});
        bus.postCommandPalette();
        bus.postCommandPalette();
        QCOMPARE(alsoSeen, 2);
        bus.postNewChatTab();
        bus.postShowInspectorTab(InspectorTab::terminal);
        bus.postShowInspectorTab(InspectorTab::preview);
        // "palette" appears twice because it was posted twice: repeated posts are not merged, and
        // the order of posting is kept.
        QCOMPARE(seen, (QStringList{u"add"_s, u"palette"_s, u"palette"_s,
                                    u"chat"_s}));
        QCOMPARE(tabs, (QList<InspectorTab>{InspectorTab::terminal, InspectorTab::preview}));
    }

    void aDestroyedObserverGetsNothing()
    {
        AppBus& bus = AppBus::shared();
        int calls = 0;
        auto observer = std::make_unique<QObject>();
        connect(&bus, &AppBus::newChatTab, observer.get(), [&] { ++calls; });
        // The signal carries a tab, but Qt lets a slot take fewer arguments than the signal sends.
        connect(&bus, &AppBus::showInspectorTab, observer.get(), [&] { ++calls; });
        bus.postNewChatTab();
        QCOMPARE(calls, 1);
        // Destroying the context object cuts both connections, so the two posts after it leave the
        // count at 1.
        observer.reset();
        bus.postNewChatTab();
        bus.postShowInspectorTab(InspectorTab::changes);
        QCOMPARE(calls, 1);
    }
};

QM_TEST(AppBusTest)
#include "appbus.moc"
