#pragma once

#include "core/github/Check.h"

#include <QList>
#include <QString>

namespace GitHub {

// The pull request of a branch, as `gh pr view` reports it. The texts of `state`,
// `mergeable` and `reviewDecision` are gh's own words, left for the panel to interpret.
struct PullRequest {
    int number = 0;
    QString url;
    QString title;
    QString state;
    bool isDraft = false;
    QString mergeable = QStringView(u"UNKNOWN").toString();
    QString reviewDecision;
    QList<Check> checks;
    int commentCount = 0;

    bool operator==(const PullRequest&) const = default;
};

} // namespace GitHub
