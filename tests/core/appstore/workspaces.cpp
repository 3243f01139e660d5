/*
 * Runs workspace creation through a real AppStore against git repositories made for each test. A
 * test sets up the repository and, where it needs earlier records or a setup script, writes the
 * state file before it builds the store. It then waits for the creation task and reads the result
 * from the last workspace, the selection, the transcript, git itself and the files on disk.
 * Creation by name, from a pull request and from an issue are covered, along with failures, which
 * must leave the list of workspaces as it was.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"

#include "core/appstore/WorkspaceNames.h"
#include "core/github/ListItem.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace RepoFixture;
using GitFixture::must;

namespace {

// A `head` of nullopt stands for a pull request without a head branch, and a `base` of nullopt for
// one that names no base. The URL is built from the number, so tests can compare it with the one
// stored in the workspace.
GitHub::ListItem pullRequest(int number, const QString& title, std::optional<QString> head,
                             std::optional<QString> base = std::nullopt, bool crossRepo = false)
{
    GitHub::ListItem item;
    item.number = number;
    item.title = title;
    item.head = std::move(head);
    item.base = std::move(base);
    item.url = u"https://github.com/o/r/pull/"_s + QString::number(number);
    item.crossRepo = crossRepo;
    return item;
}

GitHub::ListItem issue(int number, const QString& title, std::optional<QString> body = std::nullopt)
{
    GitHub::ListItem item;
    item.number = number;
    item.title = title;
    item.body = std::move(body);
    item.url = u"https://github.com/o/r/issues/"_s + QString::number(number);
    return item;
}

} // namespace

class WorkspacesTest : public QObject {
    Q_OBJECT

    static QString exclude(const Setup& s) { return QString::fromUtf8(GitFixture::read(s.repoPath + u"/.git/info/exclude"_s)); }

    // Pushes a commit on `branch` to origin from a second clone, so that only origin has it.
    static QString pushFromElsewhere(const Setup& s, const QString& branch, const QString& ref)
    {
        // The clone is kept and reused within one setup, so a second call adds to it instead of
        // failing on an existing folder.
        const QString other = s.path(u"other"_s);
        if (!QFileInfo::exists(other))
            must(s.root, {u"clone"_s, u"-q"_s, s.path(u"origin.git"_s), other});
        // The capital C resets the branch if it exists, so the new commit sits directly on top of
        // origin/main as this clone knows it.
        must(other, {u"switch"_s, u"-qC"_s, branch, u"origin/main"_s});
        GitFixture::write(other + u'/' + branch + u".txt"_s, branch.toUtf8() + '\n');
        GitFixture::commitAll(other, branch);
        // `ref` is a full ref name, so the commit can land outside refs/heads too, as with
        // refs/pull/9/head. The returned commit id is what tests compare with HEAD in the new
        // workspace.
        must(other, {u"push"_s, u"-qf"_s, u"origin"_s, u"HEAD:"_s + ref});
        return must(other, {u"rev-parse"_s, u"HEAD"_s});
    }

private slots:
    // Qt Test calls this before the other test slots, so the git setup is in place before the
    // first repository is made.
    void initTestCase() { GitFixture::configureHome(); }

    void createNamedWorkspace()
    {
        Setup s = make();
        AppStore store;
        // The spy is attached before the creation starts, so the later count of 1 covers the whole
        // run: the selection changes once, not once per step.
        QSignalSpy selected(&store, &AppStore::selectionChanged);
        const std::optional<QUuid> id = wait(store.newWorkspace(s.repo, AgentKind::codex, std::nullopt, u"My Feature"_s));
        QCOMPARE(lastError(store), QString());
        QVERIFY(id);
        const Workspace w = store.workspaces().last();
        QCOMPARE(w.id, *id);
        QCOMPARE(w.name, u"my-feature"_s);
        QCOMPARE(w.branch, u"quillmere/my-feature"_s);
        QCOMPARE(w.baseBranch, u"main"_s);
        QCOMPARE(w.path, s.workspacesRoot() + u"/repo/my-feature"_s);
        QCOMPARE(w.agent, AgentKind::codex);
        QCOMPARE(w.port, std::optional<qint64>(55000));
        QVERIFY(!w.archived && !w.prURL && !w.status);
        QCOMPARE(store.selection(), std::optional<QUuid>(w.id));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(must(w.path, {u"symbolic-ref"_s, u"--short"_s, u"HEAD"_s}), u"quillmere/my-feature"_s);
        // The state file is JSON with its slashes escaped, so the text searched for holds a
        // backslash before the slash.
        QVERIFY(StoreFixture::readAll(StoreFixture::statePath()).contains("quillmere\\/my-feature"));
        // No ignored files, no setup script: the chat starts empty.
        QVERIFY(store.transcript(w.id).isEmpty());

        // The exclude line is written once for all worktrees.
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"second"_s));
        QCOMPARE(exclude(s).count(u".context/"_s), 1);
        // The first workspace holds 55000, so the second gets the next block, ten higher.
        QCOMPARE(store.workspaces().last().port, std::optional<qint64>(55010));
    }

    void unnamedWorkspacesTakeFreeStarNames()
    {
        Setup s = make();
        // Every pool name but two taken, one of them by an archived workspace: still taken.
        QList<Workspace> existing;
        const QStringList& pool = WorkspaceNames::pool();
        for (const QString& name : pool.mid(2)) {
            Workspace w = StoreFixture::workspace(s.repo, name, 1);
            w.archived = true;
            existing.append(w);
        }
        // The state file has to exist before the store is built, because the store takes its
        // existing workspaces from it.
        StoreFixture::writeState({s.repo}, existing);
        AppStore store;
        wait(store.newWorkspace(s.repo, AgentKind::claude));
        wait(store.newWorkspace(s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), QString());
        // The pool has 34 names and 32 were written as archived records, at indexes 0 to 31. The
        // two new workspaces are therefore at 32 and 33. They are compared as a set because the
        // order in which the two free names are drawn is not fixed.
        const QSet<QString> made{store.workspaces().at(32).name, store.workspaces().at(33).name};
        QCOMPARE(made, (QSet<QString>{pool.at(0), pool.at(1)}));
    }

    void unnamedWorkspacesPassOverNamesLeftInGitOrOnDisk()
    {
        Setup s = make();
        // Every pool name's branch or folder is there already, with no record holding it.
        const QStringList& pool = WorkspaceNames::pool();
        for (const QString& name : pool.mid(1))
            must(s.repoPath, {u"branch"_s, u"quillmere/"_s + name});
        const QString left = s.workspacesRoot() + u"/repo/"_s + pool.at(0);
        QVERIFY(QDir().mkpath(left));
        // The folder needs something in it: git accepts an existing empty folder as the place for
        // a new worktree, so an empty one would not block the name.
        QFile note(left + u"/note.txt"_s);
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        AppStore store;
        QVERIFY(wait(store.newWorkspace(s.repo, AgentKind::claude)));
        QCOMPARE(lastError(store), QString());
        const QString made = store.workspaces().last().name;
        // All 34 bare names are blocked, 33 by a branch and one by a folder, so the result must be
        // a pool name with "-2". Taking off the last two characters gives back the pool name,
        // whichever was drawn.
        QVERIFY2(made.endsWith(u"-2"_s) && pool.contains(made.chopped(2)), qPrintable(made));
    }

    void existingNameFailsWithGitsMessage()
    {
        Setup s = make();
        AppStore store;
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"same"_s));
        const QList<Workspace> before = store.workspaces();
        const std::optional<QUuid> selection = store.selection();
        // "Same" becomes the slug "same", so it meets the branch and folder of the first workspace
        // even though the typed text differs.
        QVERIFY(!wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"Same"_s)));
        QVERIFY2(lastError(store).startsWith(u"Couldn't create the workspace: "_s), qPrintable(lastError(store)));
        // The prefix is 31 characters long, so a length above 40 means at least ten more
        // characters of git's own message follow it.
        QVERIFY(lastError(store).size() > 40);
        QCOMPARE(store.workspaces(), before);
        QCOMPARE(store.selection(), selection);
    }

    // Ports are handed out in steps of ten from 55000, and the first step not held by an active
    // workspace wins. With 55000 and 55010 held the answer is 55020; with only 55010 held it is
    // 55000.
    void portsSkipBlocksOfActiveWorkspaces_data()
    {
        QTest::addColumn<QList<qint64>>("active");
        QTest::addColumn<QList<qint64>>("archived");
        QTest::addColumn<qint64>("port");
        QTest::newRow("two held") << QList<qint64>{55000, 55010} << QList<qint64>{} << qint64(55020);
        QTest::newRow("gap at the start") << QList<qint64>{55010} << QList<qint64>{} << qint64(55000);
        QTest::newRow("archived do not hold") << QList<qint64>{} << QList<qint64>{55000} << qint64(55000);
        // 55005 lies between two steps, yet 55000 is still given out: a held port blocks only its
        // own exact value, not the ten around it.
        QTest::newRow("only exact values") << QList<qint64>{55005} << QList<qint64>{} << qint64(55000);
    }

    void portsSkipBlocksOfActiveWorkspaces()
    {
        QFETCH(QList<qint64>, active);
        QFETCH(QList<qint64>, archived);
        QFETCH(qint64, port);
        Setup s = make();
        // The held ports belong to another repository's workspaces: they count all the same.
        const Repo other = StoreFixture::repo(u"other"_s);
        QList<Workspace> existing;
        for (qint64 p : active) {
            Workspace w = StoreFixture::workspace(other, u"a"_s + QString::number(p), 1);
            w.port = p;
            existing.append(w);
        }
        for (qint64 p : archived) {
            Workspace w = StoreFixture::workspace(other, u"b"_s + QString::number(p), 1);
            w.port = p;
            w.archived = true;
            existing.append(w);
        }
        StoreFixture::writeState({s.repo, other}, existing);
        AppStore store;
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"p"_s));
        QCOMPARE(store.workspaces().last().port, std::optional<qint64>(port));
    }

    void ignoredEnvFilesAreCopiedWithANotice()
    {
        // The pattern *.local has no slash, so it matches at any depth and covers web/.env.local.
        // All three files written below are ignored by git, but only the two env files may be
        // copied.
        Setup s = make({{u".gitignore"_s, ".env\n*.local\nnode_modules/\n"}});
        GitFixture::write(s.repoPath + u"/.env"_s, "SECRET=1\n");
        GitFixture::write(s.repoPath + u"/web/.env.local"_s, "X=2\n");
        GitFixture::write(s.repoPath + u"/node_modules/m/index.js"_s, "x\n");
        AppStore store;
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"env"_s));
        const Workspace w = store.workspaces().last();
        QCOMPARE(GitFixture::read(w.path + u"/.env"_s), QByteArray("SECRET=1\n"));
        QVERIFY(!QFileInfo::exists(w.path + u"/node_modules"_s));
        const QList<ChatItem> items = store.transcript(w.id);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().kind, ChatItem::Kind::notice);
        // The notice lists paths relative to the repository root, so it also shows that the file
        // in the subfolder was picked up.
        QCOMPARE(items.first().text, u"Copied .env, web/.env.local from repo."_s);
        // Stored with the transcript.
        store.flushTranscripts();
        QVERIFY(StoreFixture::readAll(store.transcriptPath(w.id)).contains("Copied .env"));
    }

    // `item` says whether the transcript gets a card for the script, `output` is the text expected
    // on that card, and `failed` is its failure mark.
    void setupScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("item");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("failed");
        QTest::newRow("both outputs and the environment")
            << u"echo \"name=$QUILLMERE_WORKSPACE_NAME port=$QUILLMERE_PORT\"\necho oops >&2\n"_s << true
            << u"name=setup port=55000\noops"_s << false;
        // A script that prints nothing still gets a card with an output, which is empty rather
        // than missing.
        QTest::newRow("silent success") << u"true"_s << true << QString() << false;
        // A non-zero exit marks the card as failed and keeps what was printed before it. The
        // workspace is still created and no store error is set, as the shared checks in
        // `setupScript` require.
        QTest::newRow("failure") << u"echo half way; exit 3"_s << true << u"half way"_s << true;
        QTest::newRow("blank is not run") << u"  \n \t"_s << false << QString() << false;
    }

    void setupScript()
    {
        QFETCH(QString, script);
        QFETCH(bool, item);
        QFETCH(QString, output);
        QFETCH(bool, failed);
        Setup s = make();
        s.repo.setupScript = script;
        // The script is set on the repository passed to the store and also in the state file, so
        // both agree on it.
        StoreFixture::writeState({s.repo}, {});
        AppStore store;
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"setup"_s));
        QCOMPARE(lastError(store), QString());
        const Workspace w = store.workspaces().last();
        const QList<ChatItem> items = store.transcript(w.id);
        if (!item) {
            QVERIFY(items.isEmpty());
            // A blank script leaves the changes version at 0, while one that ran, even a failing
            // one, raises it to 1 below.
            QCOMPARE(store.changesVersion(w.id), 0);
            return;
        }
        QCOMPARE(items.size(), 1);
        const ChatItem& tool = items.first();
        QCOMPARE(tool.kind, ChatItem::Kind::tool);
        QCOMPARE(tool.text, u"Setup script"_s);
        QCOMPARE(tool.detail, std::optional<QString>(script));
        QCOMPARE(tool.output, std::optional<QString>(output));
        QCOMPARE(tool.failed, failed);
        // The card stops waiting once its output is filled in, which is the opposite of the state
        // checked while a script is still running.
        QVERIFY(!store.awaitsResult(tool.id));
        QCOMPARE(store.changesVersion(w.id), 1);
        store.flushTranscripts();
        QVERIFY(StoreFixture::readAll(store.transcriptPath(w.id)).contains("\"output\""));
    }

    void aStoreGoneWhileTheSetupScriptRunsIsLeftAlone()
    {
        // Quitting in the middle of a creation: the script ends after the store is gone, and
        // the creation neither touches the store nor writes the script's output anywhere.
        Setup s = make();
        // The script loops until a file named "go" appears in its working folder, the new
        // worktree. This lets the test decide when the script ends instead of relying on timing.
        s.repo.setupScript = u"while [ ! -e go ]; do sleep 0.05; done; echo finished"_s;
        StoreFixture::writeState({s.repo}, {});
        auto store = std::make_unique<AppStore>();
        // The task is kept and not waited for, since it can't finish until "go" exists.
        QCoro::Task<std::optional<QUuid>> creating
            = store->newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"late"_s);
        // Runs the event loop until the workspace and its first transcript item are there, which
        // shows that creation has got as far as the setup script. Only then is it useful to
        // destroy the store.
        QTRY_VERIFY_WITH_TIMEOUT(!store->workspaces().isEmpty()
                                     && !store->transcript(store->workspaces().last().id).isEmpty(),
                                 EventWait::defaultTimeoutMs);
        const Workspace w = store->workspaces().last();
        // Its card spins while the script runs.
        QVERIFY(store->awaitsResult(store->transcript(w.id).first().id));
        // The order matters: the store goes first and the script is released after it, so the
        // creation resumes with no store left. `w` is a copy and stays usable.
        store.reset();
        GitFixture::write(w.path + u"/go"_s, "");
        // The task still completes with the workspace's id, although the store that started it is
        // gone.
        QCOMPARE(wait(std::move(creating)), std::optional<QUuid>(w.id));
        const QByteArray file = StoreFixture::readAll(AppStore::transcriptPath(w.id));
        QVERIFY(file.contains("Setup script"));
        // The card was saved, but without an output key, because the script finished after the
        // store was gone.
        QVERIFY(!file.contains("\"output\""));
    }

    void pullRequestOfTheSameRepository()
    {
        Setup s = make();
        // Only origin has this commit, so the workspace can reach it only if the creation fetches
        // first.
        const QString theirs = pushFromElsewhere(s, u"feature-x"_s, u"refs/heads/feature-x"_s);
        AppStore store;
        const GitHub::ListItem pr = pullRequest(7, u"Fix: crash on start"_s, u"feature-x"_s, u"develop"_s);
        wait(store.newWorkspaceFromPR(pr, s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), QString());
        const Workspace w = store.workspaces().last();
        QCOMPARE(w.name, u"pr-7-fix-crash-on-start"_s);
        QCOMPARE(w.branch, u"feature-x"_s);
        QCOMPARE(w.baseBranch, u"develop"_s);
        QCOMPARE(w.prURL, std::optional<QString>(pr.url));
        QCOMPARE(w.status, std::optional<WorkspaceStatus>(WorkspaceStatus::inReview));
        QCOMPARE(w.port, std::optional<qint64>(55000));
        QCOMPARE(w.path, s.workspacesRoot() + u"/repo/pr-7-fix-crash-on-start"_s);
        QCOMPARE(store.selection(), std::optional<QUuid>(w.id));
        QCOMPARE(must(w.path, {u"rev-parse"_s, u"HEAD"_s}), theirs);
        // The new local branch follows the one on origin, so a plain pull or push in the workspace
        // goes to the pull request's own branch.
        QCOMPARE(must(s.repoPath, {u"rev-parse"_s, u"--abbrev-ref"_s, u"feature-x@{upstream}"_s}),
                 u"origin/feature-x"_s);
        QVERIFY(exclude(s).contains(u".context/"_s));

        // A second time: the folder and the branch are taken.
        const qsizetype count = store.workspaces().size();
        wait(store.newWorkspaceFromPR(pr, s.repo, AgentKind::claude));
        QVERIFY2(lastError(store).startsWith(u"Couldn't check out PR #7: "_s), qPrintable(lastError(store)));
        // The prefix with a one-digit number is 26 characters, so this asks for at least five more
        // from git.
        QVERIFY(lastError(store).size() > 30);
        QCOMPARE(store.workspaces().size(), count);
    }

    // A local branch of the same name already exists and is one commit behind origin. It is
    // checked out where it stands and is not moved, so commits that exist only locally could not
    // be lost this way. The pull request names no base, so the base falls back to main.
    void pullRequestOnALocalBranchBehindTheRemote()
    {
        Setup s = make();
        must(s.repoPath, {u"branch"_s, u"feature-y"_s});
        // Read before the push, so it is the commit the local branch had before origin moved
        // ahead.
        const QString local = must(s.repoPath, {u"rev-parse"_s, u"feature-y"_s});
        pushFromElsewhere(s, u"feature-y"_s, u"refs/heads/feature-y"_s);
        AppStore store;
        const GitHub::ListItem pr = pullRequest(8, u"Y"_s, u"feature-y"_s);
        wait(store.newWorkspaceFromPR(pr, s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), QString());
        const Workspace w = store.workspaces().last();
        QCOMPARE(w.baseBranch, u"main"_s);
        QCOMPARE(must(w.path, {u"rev-parse"_s, u"HEAD"_s}), local);
        QCOMPARE(must(w.path, {u"symbolic-ref"_s, u"--short"_s, u"HEAD"_s}), u"feature-y"_s);
    }

    void pullRequestFromAFork()
    {
        Setup s = make();
        // GitHub publishes a pull request's head as refs/pull/<number>/head in the target
        // repository. Here origin has the commit only under that ref and has no branch called
        // fork-work, so fetching by the head's name would fail.
        const QString theirs = pushFromElsewhere(s, u"fork-work"_s, u"refs/pull/9/head"_s);
        s.repo.setupScript = u"echo ready"_s;
        StoreFixture::writeState({s.repo}, {});
        // No commit follows: git reads .gitignore from the working tree, so .env counts as ignored
        // straight away.
        GitFixture::write(s.repoPath + u"/.gitignore"_s, ".env\n");
        GitFixture::write(s.repoPath + u"/.env"_s, "A=1\n");
        AppStore store;
        const GitHub::ListItem pr =
            pullRequest(9, u"A very long title that goes on and on beyond forty"_s, u"fork-work"_s, u"main"_s, true);
        wait(store.newWorkspaceFromPR(pr, s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), QString());
        const Workspace w = store.workspaces().last();
        // Cut after the slug: exactly 40 characters, ending in "-" here.
        QCOMPARE(w.name, u"pr-9-a-very-long-title-that-goes-on-and-"_s);
        // The branch is named after the number and not after the fork's branch, whose name could
        // be the same as one in this repository.
        QCOMPARE(w.branch, u"quillmere/pr-9"_s);
        QCOMPARE(w.prURL, std::nullopt);
        QCOMPARE(must(w.path, {u"rev-parse"_s, u"HEAD"_s}), theirs);
        // Ignored files are copied without a notice; the setup script runs.
        QCOMPARE(GitFixture::read(w.path + u"/.env"_s), QByteArray("A=1\n"));
        const QList<ChatItem> items = store.transcript(w.id);
        // One item in all, the script's card. A copy notice, as a workspace created by name gets,
        // would make it two.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().text, u"Setup script"_s);
        QCOMPARE(items.first().output, std::optional<QString>(u"ready"_s));
    }

    void pullRequestHeadsThatGitCouldMisread()
    {
        Setup s = make();
        AppStore store;
        wait(store.newWorkspaceFromPR(pullRequest(3, u"t"_s, std::nullopt), s.repo, AgentKind::claude));
        // Without a head there is nothing to check out, and the call ends without an error. The
        // optional itself is compared here, so an empty message would not pass for none.
        QCOMPARE(store.lastError(), std::nullopt);
        // A head that starts with dashes would be read by git as an option if it were passed on as
        // it is.
        wait(store.newWorkspaceFromPR(pullRequest(4, u"t"_s, u"--upload-pack=x"_s), s.repo, AgentKind::claude));
        QVERIFY2(lastError(store).startsWith(u"Couldn't check out PR #4: "_s), qPrintable(lastError(store)));
        // Refspecs as head or base: nothing is fetched into main, nothing is made.
        const QString mainAt = must(s.repoPath, {u"rev-parse"_s, u"main"_s});
        // As a refspec this would force the local main to whatever x is on the remote, which is
        // why `mainAt` is read first and compared at the end.
        wait(store.newWorkspaceFromPR(pullRequest(5, u"t"_s, u"+x:refs/heads/main"_s), s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), u"Couldn't check out PR #5: “+x:refs/heads/main” is not a valid branch name."_s);
        // Here the head is a valid name and only the base is not: "~" is not allowed in a branch
        // name, as main~1 means the parent of main. The base is checked as well, and the message
        // quotes the name that was refused.
        wait(store.newWorkspaceFromPR(pullRequest(6, u"t"_s, u"main"_s, u"main~1"_s), s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), u"Couldn't check out PR #6: “main~1” is not a valid branch name."_s);
        QCOMPARE(must(s.repoPath, {u"rev-parse"_s, u"main"_s}), mainAt);
        QVERIFY(store.workspaces().isEmpty());
    }

    // The body is trimmed first and then cut to 4000 characters. In the last row 3999 letters and
    // one emoji make 4000, so the x is dropped. That emoji is four UTF-16 code units, so a cut by
    // units would split it.
    void issueWorkspaceDraftsTheFirstMessage_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<QString>("tail");
        const QString long5000 = QString(4000, u'a') + QString(1000, u'b');
        // Shows the order of the two steps: cutting first would spend three of the 4000 characters
        // on the leading whitespace and leave only 3997 letters.
        QTest::newRow("long body, trimmed then cut") << std::optional<QString>(u"\n  "_s + long5000 + u"  \n"_s)
                                                     << QString(4000, u'a');
        QTest::newRow("no body") << std::optional<QString>() << QString();
        // Cut by characters, not code units: an emoji at the cut stays whole or goes.
        QTest::newRow("cut counts characters") << std::optional<QString>(QString(3999, u'a') + u"👍🏽x"_s)
                                               << QString(3999, u'a') + u"👍🏽"_s;
    }

    void issueWorkspaceDraftsTheFirstMessage()
    {
        QFETCH(std::optional<QString>, body);
        QFETCH(QString, tail);
        Setup s = make();
        AppStore store;
        wait(store.newWorkspaceFromIssue(issue(12, u"Login fails"_s, body), s.repo, AgentKind::claude));
        QCOMPARE(lastError(store), QString());
        const Workspace w = store.workspaces().last();
        QCOMPARE(w.name, u"issue-12-login-fails"_s);
        QCOMPARE(w.branch, u"quillmere/issue-12-login-fails"_s);
        QCOMPARE(w.status, std::optional<WorkspaceStatus>(WorkspaceStatus::inProgress));
        QCOMPARE(store.selection(), std::optional<QUuid>(w.id));
        // The draft is the title line, the URL and an empty line, followed by the body. Without a
        // body it simply ends after the empty line.
        QCOMPARE(store.pendingDraft(w.id),
                 std::optional<QString>(u"Resolve GitHub issue #12: Login fails\nhttps://github.com/o/r/issues/12\n\n"_s
                                        + tail));
        QVERIFY(StoreFixture::readAll(StoreFixture::statePath()).contains("inProgress"));
    }

    void failedIssueWorkspaceDraftsNothing()
    {
        Setup s = make();
        AppStore store;
        // This is the very name that issue 5 titled "Taken" leads to, so the second creation
        // collides with it.
        wait(store.newWorkspace(s.repo, AgentKind::claude, std::nullopt, u"issue-5-taken"_s));
        const Workspace before = store.workspaces().last();
        wait(store.newWorkspaceFromIssue(issue(5, u"Taken"_s), s.repo, AgentKind::claude));
        QVERIFY(lastError(store).startsWith(u"Couldn't create the workspace: "_s));
        // The draft belongs to a workspace, so a creation that fails must not leave one behind.
        QVERIFY(store.pendingDrafts().isEmpty());
        QCOMPARE(store.workspaces(), QList<Workspace>{before});
    }
};

QM_TEST(WorkspacesTest)
#include "workspaces.moc"
