#pragma once

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QStringList>

// The store without the probe it may queue for itself when made, so that the cards and
// the probes' log show only what a test started.
class QuietStore : public AppStore {
public:
    QuietStore() { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); }
    using AppStore::setAgentStatus;
};

// The keys the settings window writes, removed so that each test starts from nothing.
inline void forgetSettings()
{
    using namespace Qt::StringLiterals;
    for (const QString& key : {u"defaultAgent"_s, u"claudeModel"_s, u"claudeUsesAPIKey"_s, u"claudePath"_s,
                               u"codexModel"_s, u"codexPath"_s, u"accessMode"_s, u"workspacesRoot"_s,
                               u"appearance"_s})
        UserDefaults::standard().remove(key);
}
