#pragma once

#include "shared/cloud/CloudAccount.h"
#include "shared/cloud/CloudProject.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class CloudAuth;
class MCPClient;

// The observable state of the user's cloud account: whether the user is signed in, the
// project list of the last successful load, whether a load runs, and the last failure's
// sentence. Each field notifies only when it really changes. The operations never throw:
// failures land in `error`, which nothing but clearError() empties again.
//
// A refresh that the service refuses removes the tokens, and the store is signed out at
// that moment, whichever call asked for the token: the views must not go on as if signed
// in until the next load of the list.
// GUI thread only; loads may overlap, and the one that ends last wins.
class CloudStore : public CloudAccount {
    Q_OBJECT
public:
    // Over the app's sign-in and MCP client.
    explicit CloudStore(QObject* parent = nullptr);
    CloudStore(CloudAuth& auth, MCPClient& client, QObject* parent = nullptr);

    bool signedIn() const override { return m_signedIn; }
    const QList<CloudProject>& projects() const { return m_projects; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // What failed, in words, to head the error's text; empty for a failure set from outside.
    const QString& errorHeading() const { return m_errorHeading; }
    // Something worth knowing that is not a failure (how long the sign-in is kept).
    const std::optional<QString>& notice() const { return m_notice; }

    // Runs the browser sign-in, then loads the projects. A cancelled sign-in records nothing.
    QCoro::Task<> signIn() override;
    // Replaces the list with the service's; does nothing while signed out.
    QCoro::Task<> loadProjects();
    // Forgets the tokens and the list; sends nothing.
    void signOut() override;
    // The new project's id once the list has been reloaded; none when it was not created
    // or the service named no id.
    QCoro::Task<std::optional<QString>> createProject(QString name);

    QCoro::Task<QString> callTool(QString name, QJsonObject arguments) override;

    // For the views once they have shown the failure.
    void clearError() { setError(std::nullopt); }
    // A failure found outside the store's own operations.
    void setError(std::optional<QString> message, QString heading = {});

    static QString signedOutHeading();
    void setNotice(std::optional<QString> message);
    // Takes the sign-in state from the stored tokens again, for tokens that arrive late.
    void syncSignedIn();

signals:
    void projectsChanged();
    void loadingChanged();
    void errorChanged();
    void noticeChanged();

private:
    void setSignedIn(bool signedIn);
    void setProjects(QList<CloudProject> projects);
    void setLoading(bool loading);

    CloudAuth& m_auth;
    MCPClient& m_client;
    bool m_signedIn = false;
    QList<CloudProject> m_projects;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_errorHeading;
    std::optional<QString> m_notice;
};
