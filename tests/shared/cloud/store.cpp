/*
 * Drives a CloudStore through sign-in, loading, creating and sign-out against a fake service in
 * the same process, and checks its state, its signals and what the service was sent. init() resets
 * the fake, then builds a session with the account and the browser, then a store over that
 * account's auth and client. Store methods are coroutines, so run() and create() start one and
 * turn the event loop until it has finished. Tests steer outcomes from outside the store: through
 * stored tokens, the account's clock, or the replies set on the fake.
 */
#include "TestRegistry.h"

#include "CloudFixture.h"
#include "EventWait.h"

#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudStore.h"
#include "shared/cloud/Keychain.h"
#include "shared/cloud/MCPClient.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Turns the end of a task into a flag that a wait loop can poll. The task is taken by value, so
// this coroutine's frame owns it while suspended. If it throws, the flag stays false and the
// waiting side runs into its timeout.
QCoro::Task<> finish(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// The two optionals mean different things: the outer one is empty until the task has finished, the
// inner one is the answer, which may itself be empty when no project came back.
QCoro::Task<> finishCreate(QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>>* id)
{
    *id = co_await std::move(task);
}

// Builds a successful tool reply around the given structured part. The text is a fixed filler;
// failedToolCall() adds isError and replaces the content afterwards.
QJsonObject listResult(const QJsonObject& structured)
{
    QJsonObject item;
    item.insert(u"type"_s, u"text"_s);
    item.insert(u"text"_s, u"listed"_s);
    QJsonObject result;
    result.insert(u"content"_s, QJsonArray{item});
    result.insert(u"structuredContent"_s, structured);
    return result;
}

// Sets just the id and name, so comparing a loaded project with this one also checks that the
// remaining fields were left at their defaults.
CloudProject project(const QString& id, const QString& name)
{
    CloudProject p;
    p.id = id;
    p.name = name;
    return p;
}

} // namespace

class CloudStoreTest : public QObject {
    Q_OBJECT

    FakeCloud& m_cloud = CloudFixture::service();
    // The store works on the session's auth and client, so the session must outlive it. Declaring
    // it first gives that order on destruction, and cleanup() keeps to it as well.
    std::unique_ptr<CloudFixture::BrowserSession> m_session;
    std::unique_ptr<CloudStore> m_store;

    QString stored(const QString& name) const { return CloudAuth::storedName(name, CloudConfig::origin()); }

    // Also replaces a store in mid-test, on the same session. The new store is constructed before
    // the old one is destroyed, so for a moment both exist over one auth and client.
    void makeStore() { m_store = std::make_unique<CloudStore>(m_session->account.auth, m_session->account.client); }

    void run(QCoro::Task<> task)
    {
        bool done = false;
        finish(std::move(task), &done);
        // On a timeout the macro marks the test failed and returns from this helper only; the
        // calling test goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
    }

    void signIn()
    {
        run(m_store->signIn());
        QVERIFY(m_store->signedIn());
    }

    std::optional<QString> create(const QString& name)
    {
        std::optional<std::optional<QString>> id;
        finishCreate(m_store->createProject(name), &id);
        // A timeout gives a text instead of an empty optional, so a test that expects no id cannot
        // pass because nothing answered.
        if (!QTest::qWaitFor([&] { return id.has_value(); }, EventWait::defaultTimeoutMs))
            return u"(no answer)"_s;
        return *id;
    }

    QStringList projectIDs() const
    {
        QStringList ids;
        for (const CloudProject& p : m_store->projects())
            ids.append(p.id);
        return ids;
    }

private slots:
    void initTestCase() { QCOMPARE(CloudConfig::origin(), m_cloud.origin()); }

    void init()
    {
        m_cloud.reset();
        m_session = std::make_unique<CloudFixture::BrowserSession>();
        makeStore();
    }

    void cleanup()
    {
        m_store.reset();
        m_session.reset();
    }

    // Either token counts as signed in; with none, a load sends nothing.
    void startState_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("refresh token only") << QStringList{u"refresh_token"_s} << true;
        QTest::newRow("access token only") << QStringList{u"access_token"_s} << true;
    }
    void startState()
    {
        QFETCH(QStringList, tokens);
        QFETCH(bool, signedIn);
        for (const QString& token : std::as_const(tokens))
            Keychain::set(u"stored-"_s + token, stored(token));
        // The store from init() was built while nothing was stored, so the start state has to be
        // read from a fresh one.
        makeStore();
        QCOMPARE(m_store->signedIn(), signedIn);
        QVERIFY(m_store->projects().isEmpty());
        QVERIFY(!m_store->loading());
        QVERIFY(!m_store->error());
        QVERIFY(m_cloud.requests().isEmpty());
        if (!signedIn) {
            // Checking loading() after the run would miss a brief change to true and back; the spy
            // would count it as two.
            QSignalSpy loading(m_store.get(), &CloudStore::loadingChanged);
            run(m_store->loadProjects());
            QCOMPARE(loading.count(), 0);
            QVERIFY(m_cloud.requests().isEmpty());
        }
    }

    // The list as the service sends it: defaults for what is missing or mistyped, and
    // nothing (but no failure) when there is no array of objects.
    void listReplies_data()
    {
        QTest::addColumn<QJsonObject>("structured");
        QTest::addColumn<QList<CloudProject>>("expected");

        const auto with = [](const QJsonArray& projects) {
            QJsonObject structured;
            structured.insert(u"projects"_s, projects);
            return structured;
        };
        QJsonObject full;
        full.insert(u"id"_s, u"a"_s);
        full.insert(u"name"_s, u"Shop"_s);
        full.insert(u"description"_s, u"A shop"_s);
        full.insert(u"status"_s, u"active"_s);
        full.insert(u"github_repo_url"_s, u"https://github.com/example/shop"_s);
        full.insert(u"updated_at"_s, u"2026-12-01T10:00:00.123456+00:00"_s);
        full.insert(u"shared"_s, true);
        const CloudProject fullProject{u"a"_s,
                                       u"Shop"_s,
                                       u"A shop"_s,
                                       u"active"_s,
                                       u"https://github.com/example/shop"_s,
                                       u"2026-12-01T10:00:00.123456+00:00"_s,
                                       true};
        QJsonObject onlyID;
        onlyID.insert(u"id"_s, u"b"_s);
        // Wrong types are not converted: the number 7 gives an empty id, null gives the name
        // Untitled, and the text "true" leaves shared false.
        QJsonObject mistyped;
        mistyped.insert(u"id"_s, 7);
        mistyped.insert(u"name"_s, QJsonValue::Null);
        mistyped.insert(u"description"_s, 3);
        mistyped.insert(u"updated_at"_s, 1234);
        mistyped.insert(u"shared"_s, u"true"_s);

        QTest::newRow("all members") << with({full}) << QList<CloudProject>{fullProject};
        QTest::newRow("only an id") << with({onlyID}) << QList<CloudProject>{project(u"b"_s, u"Untitled"_s)};
        QTest::newRow("mistyped members") << with({mistyped}) << QList<CloudProject>{project({}, u"Untitled"_s)};
        QTest::newRow("service order kept")
            << with({onlyID, full}) << QList<CloudProject>{project(u"b"_s, u"Untitled"_s), fullProject};
        QTest::newRow("no projects member") << QJsonObject() << QList<CloudProject>{};
        QTest::newRow("projects not an array") << QJsonObject{{u"projects"_s, full}} << QList<CloudProject>{};
        // One stray element empties the whole list, so the valid project before the 5 is dropped
        // too. CloudTools::objects differs: it skips such elements and keeps the rest.
        QTest::newRow("an array with a non-object") << with({full, 5}) << QList<CloudProject>{};
        QTest::newRow("empty array") << with({}) << QList<CloudProject>{};
    }
    void listReplies()
    {
        QFETCH(QJsonObject, structured);
        QFETCH(QList<CloudProject>, expected);
        signIn();
        // The list must be filled before the reply is swapped; otherwise the rows that expect an
        // empty list would pass without the load doing anything.
        QCOMPARE(projectIDs(), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
        m_cloud.setToolResult(u"list_projects"_s, listResult(structured));
        run(m_store->loadProjects());
        QCOMPARE(m_store->projects(), expected);
        QVERIFY(!m_store->error());
        QVERIFY(!m_store->loading());
        const auto& call = m_cloud.model().calls;
        QCOMPARE(call.first().second, (QJsonObject{{u"limit"_s, 100}}));
    }

    // Each field notifies only when its value really changes.
    void equalAssignmentsAreSilent()
    {
        signIn();
        QSignalSpy projects(m_store.get(), &CloudStore::projectsChanged);
        QSignalSpy loading(m_store.get(), &CloudStore::loadingChanged);
        QSignalSpy signedIn(m_store.get(), &CloudStore::signedInChanged);
        QSignalSpy error(m_store.get(), &CloudStore::errorChanged);
        run(m_store->loadProjects());
        QCOMPARE(projects.count(), 0);
        // Loading went to true and back to false, two changes, while the reloaded list equalled
        // the old one and stayed silent.
        QCOMPARE(loading.count(), 2);

        // One member differs: the list notifies.
        m_cloud.model().projects[1].shared = false;
        run(m_store->loadProjects());
        QCOMPARE(projects.count(), 1);
        QCOMPARE(m_store->projects().at(1).shared, false);

        m_store->setError(u"Offline."_s);
        m_store->setError(u"Offline."_s);
        m_store->clearError();
        m_store->clearError();
        // Four calls, two changes: the first set and the first clear notify, their repeats do not.
        QCOMPARE(error.count(), 2);
        m_store->syncSignedIn();
        QCOMPARE(signedIn.count(), 0);
    }

    // A refused refresh removes the tokens, so the failed load signs the store out; an
    // outage keeps it signed in, and says so. The list stays either way.
    void failedLoad_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("heading");
        QTest::newRow("refresh refused") << true << u"The refresh token is invalid."_s
                                         << u"You were signed out of Quillmere."_s;
        QTest::newRow("service unavailable")
            << false << u"Quillmere could not be reached (HTTP 503). You are still signed in; try again in a moment."_s
            << u"Couldn't load your Quillmere projects."_s;
    }
    void failedLoad()
    {
        QFETCH(bool, refused);
        QFETCH(QString, error);
        QFETCH(QString, heading);
        signIn();
        const QList<CloudProject> before = m_store->projects();
        QCOMPARE(before.size(), 3);
        // Both cases fail in the refresh, not in the list call itself: one plants a refresh token
        // the service does not know, the other makes the token request end in a 503.
        if (refused)
            Keychain::set(u"refresh-unknown"_s, stored(u"refresh_token"_s));
        else
            m_cloud.auth().tokenOutcome = FakeCloudAuth::TokenOutcome::unavailable503;
        // Moving the clock on by an hour lets the access token expire, so the load has to refresh
        // first. Without this step it would go ahead with the token it has and meet neither
        // failure.
        m_session->account.now += 3600;
        run(m_store->loadProjects());
        QCOMPARE(m_store->error(), error);
        QCOMPARE(m_store->errorHeading(), heading);
        QCOMPARE(m_store->signedIn(), !refused);
        QCOMPARE(m_store->projects(), before);
        QVERIFY(!m_store->loading());
    }

    // Whichever call meets the refused refresh, the store is signed out the moment the
    // tokens go, with the service's reason under a heading in words; nothing waits for the
    // next load of the list.
    void refusedRefreshSignsOutAtOnce()
    {
        signIn();
        Keychain::set(u"refresh-unknown"_s, stored(u"refresh_token"_s));
        m_session->account.now += 3600;
        QSignalSpy signedIn(m_store.get(), &CloudStore::signedInChanged);
        bool failed = false;
        // Calls the client directly, so no method of the store is involved. The arguments are
        // parameters rather than captures, because a coroutine copies its parameters into its
        // frame and they last across suspension. The exception ends here; otherwise finish() would
        // never set its flag and run() would time out.
        auto call = [](MCPClient* client, QString tool, QJsonObject arguments, bool* failed) -> QCoro::Task<> {
            try {
                co_await client->call(tool, arguments);
            } catch (...) {
                *failed = true;
            }
        };
        QJsonObject arguments;
        arguments.insert(u"project_id"_s, u"p1"_s);
        run(call(&m_session->account.client, u"read_project_file"_s, arguments, &failed));
        QVERIFY(failed);
        QCOMPARE(signedIn.count(), 1);
        QVERIFY(!m_store->signedIn());
        QCOMPARE(m_store->error(), u"The refresh token is invalid."_s);
        QCOMPARE(m_store->errorHeading(), u"You were signed out of Quillmere."_s);
    }

    // A tool failure reaches `error` as the service's sentence.
    void failedToolCall()
    {
        signIn();
        QJsonObject failure = listResult({});
        failure.insert(u"isError"_s, true);
        failure.insert(u"content"_s,
                       QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"Too many requests."_s}}});
        m_cloud.setToolResult(u"list_projects"_s, failure);
        run(m_store->loadProjects());
        QCOMPARE(m_store->error(), u"Too many requests."_s);
        QVERIFY(m_store->signedIn());
        QCOMPARE(m_store->projects().size(), 3);
    }

    // Sign-in opens a new MCP session with the new token and loads the list.
    void signInLoads()
    {
        // A planted token with an hour left lets the first load open a session without a sign-in,
        // which gives an old session ID to compare with.
        Keychain::set(u"token-1"_s, stored(u"access_token"_s));
        m_session->account.defaults.setValue(stored(u"cloudTokenExpiry"_s), m_session->account.now + 3600);
        makeStore();
        run(m_store->loadProjects());
        const std::optional<QString> oldSession = m_session->account.client.sessionID();
        QVERIFY(oldSession);
        run(m_store->signIn());
        QVERIFY(m_store->signedIn());
        QVERIFY(m_session->account.client.sessionID() != oldSession);
        QCOMPARE(projectIDs(), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
        QVERIFY(!m_store->error());
    }

    // Cancelling records nothing; any other failure of the sign-in is its sentence, and
    // changes nothing else.
    void failedSignIn_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::newRow("cancelled") << true << std::optional<QString>();
        QTest::newRow("refused by the user") << false << std::optional<QString>(u"The user said no."_s);
    }
    void failedSignIn()
    {
        QFETCH(bool, cancel);
        QFETCH(std::optional<QString>, error);
        // A browser that does not follow the opened page leaves the sign-in waiting, which gives
        // the test time to cancel; in the other case the authorization step answers with an error.
        if (cancel)
            m_session->browser.follows = false;
        else
            m_cloud.auth().authorizeOutcome = FakeCloudAuth::AuthorizeOutcome::errorDescription;
        QSignalSpy signedIn(m_store.get(), &CloudStore::signedInChanged);
        QSignalSpy projects(m_store.get(), &CloudStore::projectsChanged);
        bool done = false;
        // run() would wait for the end, but the cancel has to come in between, so the task is
        // started here and awaited further down.
        finish(m_store->signIn(), &done);
        if (cancel) {
            QTRY_COMPARE_WITH_TIMEOUT(m_session->browser.opened.size(), 1, EventWait::defaultTimeoutMs);
            m_session->account.auth.cancelSignIn();
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
        QCOMPARE(m_store->error(), error);
        QCOMPARE(signedIn.count(), 0);
        QCOMPARE(projects.count(), 0);
        QCOMPARE(m_cloud.auth().tokenRequests(), 0);
    }

    // Sign-out forgets the list at once and sends nothing; the next sign-in reuses the client.
    void signOut()
    {
        m_store->signOut();
        QVERIFY(!m_store->signedIn());
        signIn();
        m_store->setError(u"Earlier."_s);
        const qsizetype requests = m_cloud.requests().size();
        m_store->signOut();
        // The checks follow without turning the event loop, so the state must have changed within
        // signOut() itself.
        QVERIFY(!m_store->signedIn());
        QVERIFY(m_store->projects().isEmpty());
        QCOMPARE(m_store->error(), u"Earlier."_s);
        QVERIFY(!m_session->account.client.sessionID());
        QCOMPARE(m_cloud.requests().size(), requests);
        QVERIFY(!m_session->account.auth.isSignedIn());
        signIn();
        // Still one registration after two sign-ins: signing out keeps the registered client.
        QCOMPARE(m_cloud.auth().registrations(), 1);
    }

    // The id comes once the list holds the new project; without one, the list still reloads.
    void createProject_data()
    {
        QTest::addColumn<bool>("replyHasProject");
        QTest::newRow("reply names the project") << true;
        QTest::newRow("reply without project") << false;
    }
    void createProject()
    {
        QFETCH(bool, replyHasProject);
        signIn();
        if (!replyHasProject) {
            // An empty optional lets the fake answer as usual, so the list still loads. For
            // create_project the model does the work, which makes the fourth project real, but the
            // reply says nothing of it.
            m_cloud.setToolHandler([this](const QString& tool, const QJsonObject& arguments) {
                if (tool != u"create_project"_s)
                    return std::optional<QJsonObject>();
                m_cloud.model().call(tool, arguments);
                return std::optional<QJsonObject>(listResult({}));
            });
        }
        const std::optional<QString> id = create(u" Blog "_s);
        QCOMPARE(m_store->projects().size(), 4);
        QCOMPARE(m_store->projects().last().name, u" Blog "_s);
        if (replyHasProject)
            QCOMPARE(id, m_store->projects().last().id);
        else
            QVERIFY(!id);
        QVERIFY(!m_store->error());
    }

    // A refused create is its sentence, and the list is not reloaded.
    void failedCreate()
    {
        signIn();
        const qsizetype calls = m_cloud.model().calls.size();
        QVERIFY(!create(u"   "_s));
        QCOMPARE(m_store->error(), u"A project needs a name."_s);
        // The one extra call is the refused create itself, so the blank name did reach the
        // service; a reload would have made it two.
        QCOMPARE(m_cloud.model().calls.size(), calls + 1);
        QCOMPARE(m_store->projects().size(), 3);
    }
};

QM_TEST(CloudStoreTest)
#include "store.moc"
