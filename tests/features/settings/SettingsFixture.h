#pragma once

#include "platform/UserDefaults.h"

#include <QStringList>

// The keys the settings window writes, removed so that each test starts from nothing.
inline void forgetSettings()
{
    using namespace Qt::StringLiterals;
    for (const QString& key : {u"defaultAgent"_s, u"claudeModel"_s, u"claudeUsesAPIKey"_s, u"claudePath"_s,
                               u"codexModel"_s, u"codexPath"_s, u"accessMode"_s, u"workspacesRoot"_s,
                               u"appearance"_s})
        UserDefaults::standard().remove(key);
}
