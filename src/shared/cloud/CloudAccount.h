#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

// The user's account with the Quillmere cloud service, as the settings window sees it:
// whether the user is signed in, signing in and out, and calling one of the service's
// tools. The cloud store implements it; the views hold it by this interface only.
// GUI thread only.
class CloudAccount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True while a token of the service is stored.
    virtual bool signedIn() const = 0;

    // Runs the browser sign-in. A sign-in the user cancels changes nothing; other failures
    // are kept by the account itself, so the task never throws.
    virtual QCoro::Task<> signIn() = 0;

    // Forgets the tokens at once; sends nothing to the service.
    virtual void signOut() = 0;

    // Calls one of the service's tools and answers the text of its result. Throws when the
    // request fails or the tool reports an error.
    virtual QCoro::Task<QString> callTool(QString name, QJsonObject arguments) = 0;

signals:
    void signedInChanged();
};
