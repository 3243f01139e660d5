/*
 * Maps the stored merge word to the texts shown for it, with squash as the default.
 */
#include "features/pullrequest/MergeMethod.h"

#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace MergeMethod {

QString settingKey() { return u"mergeMethod"_s; }

// The word is not checked against values(), so a caller may receive one that the picker does not
// list.
QString current() { return UserDefaults::standard().stringValue(settingKey(), u"squash"_s); }

QList<QString> values() { return {u"squash"_s, u"merge"_s, u"rebase"_s}; }

QString label(const QString& method)
{
    if (method == u"squash"_s)
        return u"Squash"_s;
    if (method == u"merge"_s)
        return u"Merge commit"_s;
    // Any unlisted word also ends here.
    return u"Rebase"_s;
}

QString phrase(const QString& method)
{
    if (method == u"squash"_s)
        return u"squash merge"_s;
    if (method == u"merge"_s)
        return u"merge commit"_s;
    return u"rebase"_s;
}

} // namespace MergeMethod
