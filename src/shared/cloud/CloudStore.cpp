/*
 * Turns the outcomes of sign-in and tool calls into state that views can watch. The coroutines
 * await m_auth or m_client and then write through setters, which emit their signal only on a real
 * change. The store may be destroyed during such a wait, so coroutines that go on to use it hold a
 * QPointer and stop when it is null. A lost sign-in is noticed in two ways: by the refreshRefused
 * signal, and by asking m_auth after a failed load.
 */
#include "shared/cloud/CloudStore.h"

#include "core/failure/Failure.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudLog.h"
#include "shared/cloud/CloudTools.h"
#include "shared/cloud/MCPClient.h"
#include "shared/cloud/ToolOutcome.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString cancelled = u"Sign-in was cancelled."_s;

// The list's projects, in the service's order; anything but an array of objects gives none.
QList<CloudProject> projectsIn(const QJsonObject& structured)
{
    QList<CloudProject> projects;
    const QJsonValue value = structured.value(u"projects"_s);
    if (!value.isArray())
        return projects;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        // One item of another type empties the whole list: two objects followed by a number give
        // no projects, not two.
        if (!item.isObject())
            return {};
        projects.append(CloudProject::fromJson(item.toObject()));
    }
    return projects;
}

} // namespace

CloudStore::CloudStore(QObject* parent) : CloudStore(CloudAuth::shared(), MCPClient::shared(), parent) {}

CloudStore::CloudStore(CloudAuth& auth, MCPClient& client, QObject* parent)
    : CloudAccount(parent)
    , m_auth(auth)
    , m_client(client)
    , m_signedIn(auth.isSignedIn())
{
    // Runs before the call that needed the refresh fails, so loadProjects() finds this heading
    // already set and leaves the service's reason in place.
    connect(&auth, &CloudAuth::refreshRefused, this, [this](const QString& reason) {
        setError(reason, signedOutHeading());
        setSignedIn(false);
    });
}

QString CloudStore::signedOutHeading() { return u"You were signed out of Quillmere."_s; }

void CloudStore::setSignedIn(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    emit signedInChanged();
}

void CloudStore::setProjects(QList<CloudProject> projects)
{
    if (projects == m_projects)
        return;
    m_projects = std::move(projects);
    emit projectsChanged();
}

void CloudStore::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void CloudStore::setError(std::optional<QString> message, QString heading)
{
    // A heading never stands without a message, so clearing the error twice emits only once,
    // whatever heading is passed.
    if (!message)
        heading.clear();
    if (message == m_error && heading == m_errorHeading)
        return;
    m_error = std::move(message);
    m_errorHeading = std::move(heading);
    emit errorChanged();
}

void CloudStore::setNotice(std::optional<QString> message)
{
    if (message == m_notice)
        return;
    m_notice = std::move(message);
    emit noticeChanged();
}

void CloudStore::syncSignedIn() { setSignedIn(m_auth.isSignedIn()); }

QCoro::Task<> CloudStore::signIn()
{
    QPointer<CloudStore> self(this);
    std::exception_ptr failure;
    try {
        co_await m_auth.signIn();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString sentence = Failure::sentence(failure, lcCloud(), CloudError::fallback());
        // A cancel is the user's own choice and shows no error. It is told by its text, which must
        // equal the one CloudAuth throws.
        if (sentence != cancelled)
            setError(sentence, u"Couldn't sign in to Quillmere."_s);
        co_return;
    }
    // Has to come before loadProjects(), which returns at once while m_signedIn is false.
    setSignedIn(true);
    // The session was opened with the old token, or none.
    m_client.resetSession();
    co_await loadProjects();
}

QCoro::Task<> CloudStore::loadProjects()
{
    if (!m_signedIn)
        co_return;
    QPointer<CloudStore> self(this);
    setLoading(true);
    const ToolCall call = CloudTools::listProjects(100);
    const ToolOutcome outcome = co_await ToolOutcome::of(&m_client, call);
    if (!self)
        co_return;
    // A failed load leaves the projects already shown as they are.
    if (!outcome.ok()) {
        // A refused refresh has removed the tokens by now, and said so.
        if (m_auth.isSignedIn())
            setError(outcome.error, u"Couldn't load your Quillmere projects."_s);
        else if (m_errorHeading != signedOutHeading())
            setError(outcome.error, signedOutHeading());
        if (!m_auth.isSignedIn())
            setSignedIn(false);
    } else {
        setProjects(projectsIn(outcome.structured()));
    }
    setLoading(false);
}

void CloudStore::signOut()
{
    m_auth.signOut();
    m_client.resetSession();
    setSignedIn(false);
    setProjects({});
}

QCoro::Task<std::optional<QString>> CloudStore::createProject(QString name)
{
    QPointer<CloudStore> self(this);
    const ToolCall call = CloudTools::createProject(name);
    const ToolOutcome outcome = co_await ToolOutcome::of(&m_client, call);
    if (!self)
        co_return std::nullopt;
    if (!outcome.ok()) {
        setError(outcome.error, m_auth.isSignedIn() ? u"Couldn't create the project."_s : signedOutHeading());
        co_return std::nullopt;
    }
    // The list is reloaded before the id is returned, and a failed reload doesn't withhold the id.
    // Nothing after this wait touches the store, so self isn't tested again.
    co_await loadProjects();
    const std::optional<QJsonObject> project = CloudTools::object(outcome.structured(), u"project"_s);
    if (!project || !project->value(u"id"_s).isString())
        co_return std::nullopt;
    co_return project->value(u"id"_s).toString();
}

QCoro::Task<QString> CloudStore::callTool(QString name, QJsonObject arguments)
{
    // Failures pass straight to the caller and don't set the store's error. The parameters are
    // taken by value because they must last through the wait.
    const ToolResult result = co_await m_client.call(name, arguments);
    co_return result.text;
}
