#pragma once

#include "core/github/PullRequest.h"
#include "features/pullrequest/PullRequestPanel.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUuid>

class AppStore;

// The work behind the pull-request panel's buttons. Each runs as a task of its own that
// takes what it works on by value and looks for the panel again after every wait: the tab
// may be closed meanwhile, and then only the panel's part (busy text, error, reload) is
// skipped, while prompts, change-counter bumps and the status after a merge still happen.
namespace PullRequestActions {

// The workspace as the action found it when it started.
struct Target {
    QUuid id;
    QString path;
    QString branch;
    QString base;
};

Target target(const Workspace& workspace);

// Reads the pull request and applies it to the panel if the panel is still there.
QCoro::Task<PullRequestPanel::Reply> reload(QPointer<PullRequestPanel> panel, Target target);

QCoro::Task<> fixChecks(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target,
                        QList<GitHub::Check> failed);
QCoro::Task<> rerun(QPointer<PullRequestPanel> panel, Target target, QString runID);
void aiReview(AppStore& store, const Target& target);
QCoro::Task<> addressComments(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target, int number);
QCoro::Task<> pullBase(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target);
QCoro::Task<> markReady(QPointer<PullRequestPanel> panel, Target target, int number);
QCoro::Task<> merge(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target, int number);

} // namespace PullRequestActions
