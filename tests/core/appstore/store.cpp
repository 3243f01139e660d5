/*
 * Tests what AppStore does outside of turns: the order of workspaces, the selection and what
 * follows from it, which setters signal, and what reaches the settings and the state file.
 * Typically a test saves a state, constructs a store, prepares it, calls listen and then acts,
 * comparing the recorded strings, so the sequence of signals counts as much as their number. The
 * recorded events and the connections are shared by the tests; listen empties the first and
 * cleanup the second. The agent status test relies on the fake programs set up once in
 * initTestCase.
 */
#include "TestRegistry.h"

#include "BadgeListener.h"
#include "EventWait.h"
#include "SettingsWriteWatch.h"
#include "StoreFixture.h"

#include "core/agents/AgentStatus.h"
#include "core/git/FileChange.h"

#include <QCoroTask>
#include <QFile>
#include <QThread>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;

class StoreTest : public QObject {
    Q_OBJECT

    QStringList events;
    // The receiver of these connections is the test object, which outlives each test's store, so
    // cleanup drops them by hand.
    QList<QMetaObject::Connection> connections;

    // Records the store's signals in order, with the key of the keyed ones.
    void listen(AppStore& store)
    {
        // Call this after the preparation: what was set before is not recorded, and events of an
        // earlier test are gone.
        events.clear();
        // Generic because the signals differ in their arguments. The lambda takes none, which Qt
        // allows, so only the name is recorded.
        auto add = [&](auto signal, const char* name) {
            connections.append(connect(&store, signal, this, [this, name] { events.append(QString::fromLatin1(name)); }));
        };
        // Adds the first four digits of the id, which uuidText writes in upper case: an id from
        // idStarting("aaaa") is recorded as "unread:AAAA".
        auto addKeyed = [&](auto signal, const char* name) {
            connections.append(connect(&store, signal, this, [this, name](const QUuid& id) {
                events.append(QString::fromLatin1(name) + u':' + JsonCoding::uuidText(id).left(4));
            }));
        };
        add(&AppStore::reposChanged, "repos");
        add(&AppStore::workspacesChanged, "workspaces");
        addKeyed(&AppStore::workspaceChanged, "workspace");
        add(&AppStore::selectionChanged, "selection");
        add(&AppStore::cloudSelectionChanged, "cloudSelection");
        add(&AppStore::lastErrorChanged, "lastError");
        addKeyed(&AppStore::runningChanged, "running");
        addKeyed(&AppStore::unreadChanged, "unread");
        addKeyed(&AppStore::changesVersionChanged, "changesVersion");
        addKeyed(&AppStore::diffStatsChanged, "diffStats");
        addKeyed(&AppStore::queuedChanged, "queued");
        addKeyed(&AppStore::diffCommentsChanged, "diffComments");
        addKeyed(&AppStore::pendingDraftsChanged, "pendingDrafts");
        // Connected separately since this signal has three arguments. The kind of change is
        // recorded as its number, followed by the index.
        connections.append(connect(&store, &AppStore::transcriptChanged, this,
                                   [this](const QUuid& id, AppStore::TranscriptChange what, int index) {
                                       events.append(u"transcript:"_s + JsonCoding::uuidText(id).left(4) + u':'
                                                     + QString::number(int(what)) + u':' + QString::number(index));
                                   }));
    }

    static QUuid idStarting(const char* four)
    {
        // The fixed rest makes a well-formed version 4 id. The four characters must be hexadecimal
        // digits, otherwise fromString returns a null id and ids meant to differ become equal.
        return QUuid::fromString(QString::fromLatin1(four) + u"0000-0000-4000-8000-000000000000"_s);
    }

private slots:
    void initTestCase()
    {
        // The probes find fakes that replay recorded answers. Set before the first probe,
        // which reads the login environment once.
        const QString fixtures = QString::fromUtf8(QUILLMERE_FIXTURES);
        // These name the recorded answers: claude is signed out and codex signed in with an API
        // key, the two results that statusesFillInAfterConstruction expects.
        qputenv("QUILLMERE_FAKE_CLAUDE", QFile::encodeName(fixtures + u"/agents/claude/auth-status-signed-out"_s));
        qputenv("QUILLMERE_FAKE_CODEX", QFile::encodeName(fixtures + u"/agents/codex/login-status-api-key"_s));
        UserDefaults::standard().setValue(u"claudePath"_s, fixtures + u"/bin/claude"_s);
        UserDefaults::standard().setValue(u"codexPath"_s, fixtures + u"/bin/codex"_s);
    }

    void init() { reset(); }
    void cleanup()
    {
        // The stores are local to the tests and already destroyed here. Disconnecting such a
        // connection merely returns false.
        for (const auto& c : std::as_const(connections))
            disconnect(c);
        connections.clear();
    }

    void order_data()
    {
        // Each workspace: name, repo (a or b), createdAt, pinned (-1 absent, 0, 1), archived.
        QTest::addColumn<QStringList>("spec");
        // The expected names of the active list; the next column holds those of the archived list.
        QTest::addColumn<QStringList>("ordered");
        QTest::addColumn<QStringList>("archived");
        QTest::newRow("newest first") << QStringList{u"old a 1 -1 0"_s, u"new a 5 -1 0"_s}
                                      << QStringList{u"new"_s, u"old"_s} << QStringList{};
        // The pin outranks the date: "old" from time 1 comes before "new" from time 5.
        QTest::newRow("older pinned first") << QStringList{u"old a 1 1 0"_s, u"new a 5 -1 0"_s}
                                            << QStringList{u"old"_s, u"new"_s} << QStringList{};
        // The pinned r leads, then q (2) and p (1) go by date. If a stored false ranked above an
        // absent value, p would come before q.
        QTest::newRow("pinned false sorts as absent")
            << QStringList{u"p a 1 0 0"_s, u"q a 2 -1 0"_s, u"r a 3 1 0"_s}
            << QStringList{u"r"_s, u"q"_s, u"p"_s} << QStringList{};
        // All three have the date 3, so only a stable sort keeps x, y, z. The false on y must not
        // move it either.
        QTest::newRow("ties keep stored order")
            << QStringList{u"x a 3 -1 0"_s, u"y a 3 0 0"_s, u"z a 3 -1 0"_s}
            << QStringList{u"x"_s, u"y"_s, u"z"_s} << QStringList{};
        // b1 has the latest date, 9, yet comes last because its repository is second in the saved
        // list. Dates decide only within a repository, so a2 (2) precedes a1 (1).
        QTest::newRow("repositories in their order, not by date")
            << QStringList{u"b1 b 9 -1 0"_s, u"a1 a 1 -1 0"_s, u"a2 a 2 -1 0"_s}
            << QStringList{u"a2"_s, u"a1"_s, u"b1"_s} << QStringList{};
        // The archive is one list across repositories, by date alone: 5, 4, 1. The pin on "old"
        // does not lift it, and "orphan" is listed although its repository is unknown.
        QTest::newRow("archived newest first, pin ignored")
            << QStringList{u"old a 1 1 1"_s, u"new b 5 -1 1"_s, u"live a 3 -1 0"_s, u"orphan c 4 -1 1"_s}
            << QStringList{u"live"_s} << QStringList{u"new"_s, u"orphan"_s, u"old"_s};
        QTest::newRow("a workspace of a missing repository is in no active list")
            << QStringList{u"lost c 1 -1 0"_s, u"here b 1 -1 0"_s} << QStringList{u"here"_s} << QStringList{};
    }

    void order()
    {
        QFETCH(QStringList, spec);
        QFETCH(QStringList, ordered);
        QFETCH(QStringList, archived);
        const Repo a = repo(u"a"_s);
        const Repo b = repo(u"b"_s);
        QList<Workspace> list;
        for (const QString& line : spec) {
            const QStringList f = line.split(u' ');
            // A spec with repository c is built from b at first; the next step gives it another
            // repository id.
            Workspace w = workspace(f[1] == u"a" ? a : b, f[0], f[2].toDouble());
            if (f[1] == u"c")
                w.repoID = QUuid::createUuid();
            // Keeps three cases apart: -1 leaves the value absent, 0 stores false and 1 stores
            // true.
            if (f[3] != u"-1")
                w.pinned = f[3] == u"1";
            w.archived = f[4] == u"1";
            list.append(w);
        }
        // The saved order, a before b, is the repository order the rows expect.
        writeState({a, b}, list);
        AppStore store;
        auto names = [](const QList<Workspace>& ws) {
            QStringList n;
            for (const Workspace& w : ws)
                n.append(w.name);
            return n;
        };
        QCOMPARE(names(store.orderedWorkspaces()), ordered);
        QCOMPARE(names(store.archivedWorkspaces()), archived);
        QStringList ofA = names(store.activeWorkspaces(a));
        // Checks membership only: what the single repository's list holds must also be in the
        // overall list.
        for (const QString& n : ofA)
            QVERIFY(ordered.contains(n));
    }

    void lastSelectionRestore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("selected");
        // "active", "lower" and "archived" are placeholders. The workspaces are created in the
        // test function, which puts their real ids in place of these words.
        QTest::newRow("active workspace") << u"active"_s << true;
        QTest::newRow("lower-case id") << u"lower"_s << true;
        QTest::newRow("archived workspace") << u"archived"_s << false;
        QTest::newRow("unknown id") << QUuid::createUuid().toString(QUuid::WithoutBraces) << false;
        QTest::newRow("not an id") << u"nonsense"_s << false;
        // A null string stands for a key that is not set at all.
        QTest::newRow("missing") << QString() << false;
    }

    void lastSelectionRestore()
    {
        QFETCH(QString, stored);
        QFETCH(bool, selected);
        const Repo r = repo(u"r"_s);
        Workspace active = workspace(r, u"active"_s, 1);
        Workspace archived = workspace(r, u"archived"_s, 2);
        archived.archived = true;
        writeState({r}, {active, archived});
        QString text = stored;
        if (stored == u"active")
            text = JsonCoding::uuidText(active.id);
        else if (stored == u"lower")
            text = JsonCoding::uuidText(active.id).toLower();
        else if (stored == u"archived")
            text = JsonCoding::uuidText(archived.id);
        // Tests for null, so only the "missing" row leaves the key unwritten.
        if (!text.isNull())
            UserDefaults::standard().setValue(u"lastSelection"_s, text);

        // Listens before the store exists, so that an update sent during construction would be
        // caught.
        BadgeListener badge;
        AppStore store;
        QCOMPARE(store.selection().has_value(), selected);
        if (selected)
            QCOMPARE(*store.selection(), active.id);
        // The restored workspace is selected without any unread mark appearing.
        QVERIFY(store.unread().isEmpty());
        // Construction writes neither the key nor the badge.
        QCOMPARE(UserDefaults::standard().stringValue(u"lastSelection"_s), text);
        // A marker that proves silence: messages arrive in order, so if 7 is the first and only
        // count received, construction sent none before it. Just waiting for no message could not
        // tell silence from delay.
        LauncherBadge::shared().setCount(7);
        QVERIFY(badge.waitFor(1));
        QCOMPARE(badge.counts, QList<qint64>{7});
    }

    void selectSequencesItsEffects()
    {
        const Repo r = repo(u"r"_s);
        Workspace w1 = workspace(r, u"one"_s, 1);
        w1.id = idStarting("aaaa");
        Workspace w2 = workspace(r, u"two"_s, 2);
        w2.id = idStarting("bbbb");
        writeState({r}, {w1, w2});
        BadgeListener badge;
        QVERIFY(badge.connected());
        AppStore store;
        // Both marks and the cloud project are set before listening, so that the first select has
        // something to clear at each step.
        store.setUnread(w1.id, true);
        store.setUnread(w2.id, true);
        store.setCloudSelection(u"proj"_s);
        listen(store);

        store.select(w1.id);
        // The order is part of the contract: listeners hear of the new selection first, then of
        // the cleared cloud project, then of the read mark.
        QCOMPARE(events, (QStringList{u"selection"_s, u"cloudSelection"_s, u"unread:AAAA"_s}));
        QCOMPARE(store.unread(), QSet<QUuid>{w2.id});
        QCOMPARE(UserDefaults::standard().stringValue(u"lastSelection"_s), JsonCoding::uuidText(w1.id));
        QVERIFY(badge.waitFor(1));
        // Two were unread and w1 has just been read, which leaves 1.
        QCOMPARE(badge.counts.last(), 1);
        const QDBusMessage m = badge.messages.last();
        // The badge travels as a D-Bus signal of the launcher interface, and its first argument
        // names the desktop file of the application whose icon is meant.
        QCOMPARE(m.interface(), u"com.canonical.Unity.LauncherEntry"_s);
        QCOMPARE(m.member(), u"Update"_s);
        QCOMPARE(m.arguments().value(0).toString(), u"application://quillmere.desktop"_s);

        // Nothing held a cloud project now and w1 is read: only the selection moves.
        events.clear();
        store.select(w2.id);
        QCOMPARE(events, (QStringList{u"selection"_s, u"unread:BBBB"_s}));
        QVERIFY(badge.waitFor(2));
        // With nothing unread the listener sees -1, not 0.
        QCOMPARE(badge.counts.last(), -1);

        // None leaves the cloud selection, the unread marks and the remembered id alone.
        store.setCloudSelection(u"proj"_s);
        // Set up again so that selecting none would have both a project and a mark to clear if it
        // behaved like the other selections.
        store.setUnread(w1.id, true);
        events.clear();
        store.select(std::nullopt);
        QCOMPARE(events, QStringList{u"selection"_s});
        QCOMPARE(store.cloudSelection(), std::optional<QString>(u"proj"_s));
        QCOMPARE(UserDefaults::standard().stringValue(u"lastSelection"_s), JsonCoding::uuidText(w2.id));
        QVERIFY(badge.waitFor(3));
        // The mark on w1 is still there, so the count goes back from -1 to 1.
        QCOMPARE(badge.counts.last(), 1);

        // An id that no workspace has is selected and remembered all the same.
        const QUuid ghost = QUuid::createUuid();
        store.select(ghost);
        QCOMPARE(store.selection(), std::optional<QUuid>(ghost));
        QCOMPARE(UserDefaults::standard().stringValue(u"lastSelection"_s), JsonCoding::uuidText(ghost));
    }

    // The remembered id is written to the settings file on every switch, away from the main
    // thread: a folder where the file goes makes the write fail, and its warning says which
    // thread wrote.
    void theRememberedIdIsWrittenOffTheMainThread()
    {
        Repo r = repo(u"r"_s);
        Workspace w = workspace(r, u"w"_s, 1);
        writeState({r}, {w});
        AppStore store;
        UserDefaults& defaults = UserDefaults::standard();
        // What the other tests set (the agents' programs) comes back afterwards.
        SettingsWriteWatch watch(defaults);
        QVERIFY(watch.ready());
        store.select(w.id);
        // The new value can be read at once in memory, even though writing it to the file fails
        // here.
        QCOMPARE(defaults.stringValue(u"lastSelection"_s), JsonCoding::uuidText(w.id));
        // Checked first because a null writer also differs from the current thread: without this,
        // the next check would pass when nothing was written.
        QVERIFY(watch.firstWriter() != nullptr);
        QVERIFY(watch.firstWriter() != QThread::currentThread());
    }

    void equalAssignmentsAreSilent()
    {
        const QUuid id = idStarting("cccc");
        AppStore store;
        store.setSelection(id);
        store.setCloudSelection(u"p"_s);
        store.setLastError(u"Couldn't x: y"_s);
        store.setDiffComments(id, {DiffComment{.path = u"a"_s, .line = 3, .text = u"t"_s}});
        store.setPendingDraft(id, u"draft"_s);
        // An empty list is stored as a value of its own, so the same call further down compares
        // equal to it.
        store.setQueued(id, QList<QueuedMessage>{});
        store.setRunning(id, true);
        store.setUnread(id, true);
        // From here on only the repeated assignments are recorded; the first ones, which do
        // signal, are left out.
        listen(store);

        store.setSelection(id);
        store.setCloudSelection(u"p"_s);
        store.setLastError(u"Couldn't x: y"_s);
        // Passes back the store's own list, so the comparison has to be by content.
        store.setDiffComments(id, store.diffComments(id));
        store.setPendingDraft(id, u"draft"_s);
        // Clearing a draft that was never set is no change either. The same goes for the queue of
        // this id below.
        store.setPendingDraft(idStarting("dddd"), std::nullopt);
        store.setQueued(id, QList<QueuedMessage>{});
        store.setQueued(idStarting("dddd"), std::nullopt);
        store.setRunning(id, true);
        store.setUnread(id, true);
        QVERIFY(events.isEmpty());

        // diffStats has no equality in the views' eyes: every write redraws.
        store.setDiffStat(id, {3, 4});
        // The identical second write is what shows that no comparison takes place: two events are
        // expected for it and the write before.
        store.setDiffStat(id, {3, 4});
        // Real changes carry their key.
        store.setPendingDraft(id, std::nullopt);
        store.setRunning(id, false);
        store.setLastError(std::nullopt);
        QCOMPARE(events, (QStringList{u"diffStats:CCCC"_s, u"diffStats:CCCC"_s, u"pendingDrafts:CCCC"_s,
                                      u"running:CCCC"_s, u"lastError"_s}));
        // The pair is additions, then deletions, so 4 is the second number.
        QCOMPARE(store.diffStat(id)->deletions, 4);
    }

    void bumpChangesCountsFromNothing()
    {
        AppStore store;
        const QUuid id = idStarting("eeee");
        listen(store);
        // Reading a version that was never bumped gives 0 and sends no signal, as the two events
        // at the end confirm.
        QCOMPARE(store.changesVersion(id), 0);
        store.bumpChanges(id);
        QCOMPARE(store.changesVersion(id), 1);
        store.bumpChanges(id);
        QCOMPARE(store.changesVersion(id), 2);
        QCOMPARE(events, (QStringList{u"changesVersion:EEEE"_s, u"changesVersion:EEEE"_s}));
    }

    void marksChangeOneWorkspaceAndSave()
    {
        const Repo r = repo(u"r"_s);
        Workspace w = workspace(r, u"w"_s, 1);
        w.id = idStarting("ffff");
        writeState({r}, {w});
        AppStore store;
        listen(store);

        store.togglePin(w.id);
        QCOMPARE(store.workspace(w.id)->pinned, std::optional<bool>(true));
        store.togglePin(w.id);
        // A second toggle stores false and does not return to the absent value the workspace began
        // with.
        QCOMPARE(store.workspace(w.id)->pinned, std::optional<bool>(false));
        store.setStatus(w.id, WorkspaceStatus::inReview);
        store.setPR(w.id, u"https://example.com/o/r/pull/7"_s);
        // Two toggles, one status and one pull request make four changes, and each sends both the
        // keyed signal and the one for the whole list.
        QCOMPARE(events.count(u"workspace:FFFF"_s), 4);
        QCOMPARE(events.count(u"workspaces"_s), 4);

        // Read without waiting, so the marks must have been saved by the time the setters
        // returned.
        const QJsonObject saved =
            JsonCoding::parse(readAll(statePath()))->object()[u"workspaces"_s].toArray().at(0).toObject();
        // The default of true makes a missing key fail the comparison; only a false that was
        // really saved passes.
        QCOMPARE(saved[u"pinned"_s].toBool(true), false);
        QCOMPARE(saved[u"status"_s].toString(), u"inReview"_s);
        QCOMPARE(saved[u"prURL"_s].toString(), u"https://example.com/o/r/pull/7"_s);

        store.setStatus(w.id, std::nullopt);
        // Clearing the status removes its key from the file, not merely its value.
        QVERIFY(!JsonCoding::parse(readAll(statePath()))->object()[u"workspaces"_s].toArray().at(0).toObject().contains(u"status"_s));
    }

    void viewedMarksFollowLineCounts()
    {
        AppStore store;
        const QUuid id = idStarting("abab");
        QSignalSpy spy(&store, &AppStore::viewedChanged);
        // The counts 10 and 2 are what the first mark is tied to. Changing them in this local copy
        // is how the test plays a later edit of the file.
        FileChange file{.path = u"src/a.cpp"_s, .additions = 10, .deletions = 2};
        QVERIFY(!store.isViewed(id, file));
        store.setViewed(id, file, true);
        QVERIFY(store.isViewed(id, file));
        QVERIFY(!store.isViewed(QUuid::createUuid(), file));

        file.additions = 11;
        // The mark was made at 10 added lines, so at 11 the file counts as unviewed until it is
        // marked again.
        QVERIFY(!store.isViewed(id, file));
        store.setViewed(id, file, true);
        QVERIFY(store.isViewed(id, file));
        // A change that keeps both counts keeps the mark.
        file.status = FileChange::Status::renamed;
        QVERIFY(store.isViewed(id, file));

        // Repeats a mark that already holds and therefore sends nothing.
        store.setViewed(id, file, true);
        store.setViewed(id, file, false);
        store.setViewed(id, file, false);
        QVERIFY(!store.isViewed(id, file));
        // Of the five calls only three change something: the mark at 10 lines, the new one at 11,
        // and the first removal.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toUuid(), id);
    }

    void statusesFillInAfterConstruction()
    {
        AppStore store;
        QSignalSpy spy(&store, &AppStore::statusesChanged);
        // A store starts no probe by itself; start-up starts one and does not wait for it.
        QCoreApplication::processEvents();
        QVERIFY(store.statuses().isEmpty());
        store.refreshStatuses();
        // The call returns before an answer is in. The statuses arrive later through the event
        // loop, with one signal for each agent.
        QVERIFY(store.statuses().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, EventWait::defaultTimeoutMs);
        // The order is fixed, claude before codex, so the two signals can be checked by position.
        QCOMPARE(spy.at(0).at(0).value<AgentKind>(), AgentKind::claude);
        QCOMPARE(spy.at(1).at(0).value<AgentKind>(), AgentKind::codex);
        QCOMPARE(store.agentStatus(AgentKind::claude), std::optional((AgentStatus{true, false, u"Not signed in"_s})));
        QCOMPARE(store.agentStatus(AgentKind::codex),
                 std::optional((AgentStatus{true, true, u"Signed in with an API key"_s})));

        // The same answers again change nothing.
        QCoro::waitFor(store.refreshStatuses());
        QCOMPARE(spy.count(), 2);
    }

    void marksOfAnUnknownWorkspaceDoNothing()
    {
        AppStore store;
        listen(store);
        const QUuid ghost = QUuid::createUuid();
        store.togglePin(ghost);
        store.setStatus(ghost, WorkspaceStatus::done);
        store.setPR(ghost, u"https://example.com"_s);
        QVERIFY(events.isEmpty());
        // An unknown id must not even cause a save: no state was written in this test, so the file
        // would exist only if a mark had created it.
        QVERIFY(!QFile::exists(statePath()));
        QVERIFY(!store.workspace(ghost));
        // Asking for no workspace is allowed and finds none, so a caller can pass on an empty
        // selection without checking it.
        QVERIFY(!store.workspace(std::nullopt));
        QVERIFY(!store.repo(ghost));
    }
};

QM_TEST(StoreTest)
#include "store.moc"
