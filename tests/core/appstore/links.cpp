#include "TestRegistry.h"

#include "EventWait.h"
#include "RepoFixture.h"

#include "core/appstore/DeepLink.h"
#include "core/appstore/WorkspaceNames.h"

#include "core/appstore/LinkActions.h"
#include "core/appstore/LinkRouter.h"
#include "shared/cloud/CloudConfig.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace StoreFixture;
using RepoFixture::Setup;

// QtTest runs the private slots as tests, a slot with a _data twin once per row. The helpers stay
// outside the slots section so that they are not run as tests themselves.
class LinksTest : public QObject {
    Q_OBJECT

    // Two repositories with a workspace named vega each (shop's first in the list), an
    // archived deneb, and names that only exact, decoded comparison tells apart.
    static void writeFixture()
    {
        // The last argument of workspace() is the creation time, here 1 to 7 in list order.
        const Repo shop = repo(u"shop"_s);
        const Repo other = repo(u"other"_s);
        QList<Workspace> list;
        // Built apart from the others because the archived flag has to be set before the list
        // takes its copy.
        Workspace deneb = workspace(shop, u"deneb"_s, 1);
        deneb.archived = true;
        // Both "a+b" and "a b" exist, so decoding a plus as a space would select the wrong
        // workspace instead of merely finding none.
        list << deneb << workspace(shop, u"vega"_s, 2) << workspace(shop, u"rigel"_s, 3)
             << workspace(other, u"vega"_s, 4) << workspace(other, u"a+b"_s, 5) << workspace(other, u"a b"_s, 6)
             << workspace(other, u"é"_s, 7);
        writeState({shop, other}, list);
    }

    // "name@repo" of the selected workspace, or "" for none.
    static QString selected(const AppStore& store)
    {
        // No selection and a selection without a workspace both end as the empty string, which the
        // rows use for "selects nothing".
        const std::optional<Workspace> w = store.workspace(store.selection());
        if (!w)
            return QString();
        // The repository's name is part of the result because vega exists in both. The lookup is
        // dereferenced unchecked, so each workspace in the fixture needs its repository in the
        // state.
        return w->name + u'@' + store.repo(w->repoID)->name;
    }

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    // QtTest calls this before every test function and every data row. open() depends on it: a row
    // that selects something also stores lastSelection, yet the next row must start without a
    // selection.
    void init() { reset(); }

    void open_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("selects");

        QTest::newRow("by name") << u"quillmere://open?workspace=rigel"_s << u"rigel@shop"_s;
        QTest::newRow("equal names: the earlier in the list") << u"quillmere://open?workspace=vega"_s
                                                              << u"vega@shop"_s;
        // Only the first workspace parameter counts: vega is taken and rigel, though it exists
        // too, is not tried.
        QTest::newRow("first occurrence wins") << u"quillmere://open?workspace=vega&workspace=rigel"_s
                                               << u"vega@shop"_s;
        // A bare "workspace" is no occurrence at all, so the second parameter becomes the first
        // one. The next row is the counterpart: "workspace=" does count, matches no name, and
        // keeps rigel from being used.
        QTest::newRow("parameter without = is ignored") << u"quillmere://open?workspace&workspace=rigel"_s
                                                        << u"rigel@shop"_s;
        QTest::newRow("empty value is a value") << u"quillmere://open?workspace=&workspace=rigel"_s << QString();
        QTest::newRow("archived is never selected") << u"quillmere://open?workspace=deneb"_s << QString();
        QTest::newRow("unknown name") << u"quillmere://open?workspace=sirius"_s << QString();
        QTest::newRow("name compared exactly") << u"quillmere://open?workspace=VEGA"_s << QString();
        QTest::newRow("no workspace parameter") << u"quillmere://open?name=vega"_s << QString();
        QTest::newRow("no query") << u"quillmere://open"_s << QString();
        // %67 is the letter g, so ve%67a reads vega. The next row does the same to the parameter's
        // name, where %73 is s.
        QTest::newRow("value percent-decoded") << u"quillmere://open?workspace=ve%67a"_s << u"vega@shop"_s;
        QTest::newRow("name percent-decoded") << u"quillmere://open?work%73pace=rigel"_s << u"rigel@shop"_s;
        // Form encoding would make this a space; here only %20 or a literal space does, as the
        // next two rows show.
        QTest::newRow("plus stays a plus") << u"quillmere://open?workspace=a+b"_s << u"a+b@other"_s;
        QTest::newRow("%20 is a space") << u"quillmere://open?workspace=a%20b"_s << u"a b@other"_s;
        QTest::newRow("unescaped space taken as it stands") << u"quillmere://open?workspace=a b"_s
                                                            << u"a b@other"_s;
        QTest::newRow("UTF-8 escapes") << u"quillmere://open?workspace=%C3%A9"_s << u"é@other"_s;
        // The byte FF cannot occur in UTF-8. The parameter is dropped as if it were not there, so
        // the following one wins, unlike an empty value, which would block it.
        QTest::newRow("escape that is not UTF-8 drops the parameter")
            << u"quillmere://open?workspace=%FF&workspace=rigel"_s << u"rigel@shop"_s;
        QTest::newRow("other parameters ignored") << u"quillmere://open?x=1&workspace=rigel&y"_s << u"rigel@shop"_s;
        QTest::newRow("fragment is not part of the value") << u"quillmere://open?workspace=rigel#top"_s
                                                           << u"rigel@shop"_s;
        QTest::newRow("path after the host") << u"quillmere://open/?workspace=rigel"_s << u"rigel@shop"_s;
        QTest::newRow("port and user information") << u"quillmere://me@open:80?workspace=rigel"_s
                                                   << u"rigel@shop"_s;

        // Ignored links.
        QTest::newRow("scheme in capitals") << u"QUILLMERE://open?workspace=rigel"_s << QString();
        // QUrl lowers the case of a scheme when it parses, which would hide this difference and
        // the one above. The rows therefore demand that case is judged on the text as given, and
        // the host in capitals below demands the same for hosts.
        QTest::newRow("scheme differs in one letter's case") << u"quilLmere://open?workspace=rigel"_s << QString();
        QTest::newRow("scheme differs in one letter") << u"quillmerf://open?workspace=rigel"_s << QString();
        QTest::newRow("longer scheme") << u"xquillmere://open?workspace=rigel"_s << QString();
        QTest::newRow("other scheme") << u"https://open?workspace=rigel"_s << QString();
        QTest::newRow("no scheme") << u"//open?workspace=rigel"_s << QString();
        QTest::newRow("empty text") << QString() << QString();
        QTest::newRow("host in capitals") << u"quillmere://Open?workspace=rigel"_s << QString();
        QTest::newRow("other host") << u"quillmere://select?workspace=rigel"_s << QString();
        // Without the two slashes "open" is a path and not a host; in the next row the host is
        // present but empty and "open" is again only path.
        QTest::newRow("no host") << u"quillmere:open?workspace=rigel"_s << QString();
        QTest::newRow("empty host") << u"quillmere:///open?workspace=rigel"_s << QString();
        // The fault sits in a parameter that is otherwise ignored, yet the whole link is refused,
        // since text that is not a valid URL is not read in part.
        QTest::newRow("broken escape: not a URL") << u"quillmere://open?workspace=rigel&x=%zz"_s << QString();
        QTest::newRow("port not a number: not a URL") << u"quillmere://open:x?workspace=rigel"_s << QString();
        QTest::newRow("line break: not a URL") << u"quillmere://open?workspace=rigel\n"_s << QString();
    }

    void open()
    {
        QFETCH(QString, url);
        QFETCH(QString, selects);
        writeFixture();
        AppStore store;
        // Shows that a selection found below comes from the link and was not restored at the
        // start.
        QCOMPARE(store.selection(), std::nullopt);
        store.handle(url);
        QCOMPARE(selected(store), selects);
        // Checked for every row: an open link that is ignored or finds nothing does so silently.
        QCOMPARE(store.lastError(), std::nullopt);
        // A selection made by a link is also remembered in the user defaults. The dereference is
        // sound because selects is non-empty only where the comparison above found a workspace.
        if (!selects.isEmpty())
            QCOMPARE(UserDefaults::standard().stringValue(u"lastSelection"_s), JsonCoding::uuidText(*store.selection()));
    }

    void openKeepsTheSelectionWhenNothingMatches()
    {
        writeFixture();
        AppStore store;
        store.handle(u"quillmere://open?workspace=rigel"_s);
        const std::optional<QUuid> before = store.selection();
        // Without this check two absent selections would compare equal at the end and the test
        // would prove nothing.
        QVERIFY(before);
        // An archived workspace and a link without a parameter are two ways to match nothing;
        // neither may clear the selection.
        store.handle(u"quillmere://open?workspace=deneb"_s);
        store.handle(u"quillmere://open"_s);
        QCOMPARE(store.selection(), before);
    }

    void routerSendsTheSignInRedirectAwayFromTheStore()
    {
        writeFixture();
        AppStore store;
        QStringList redirects;
        // The callback keeps a reference to redirects, so the list has to outlive the router.
        const LinkRouter router(store, [&](const QString& url) { redirects.append(url); });
        const QString id = QString::fromLatin1(CloudConfig::bundleIdentifier);
        const QString callback = id + u":/oauth/callback?code=c&state=s"_s;
        // The identifier in capitals is still recognised as the redirect's scheme, in contrast to
        // the quillmere scheme, whose case must match exactly.
        const QString folded = id.toUpper() + u":/oauth/callback?code=d"_s;

        // The last link's scheme is the identifier plus one letter. It must reach neither the
        // callback nor the selection, which rules out a comparison by prefix.
        router.route(QStringList{callback, u"quillmere://open?workspace=rigel"_s, folded,
                                 id + u"x:/oauth/callback"_s});
        // Redirects arrive in their order and with their text unchanged, capitals included.
        QCOMPARE(redirects, (QStringList{callback, folded}));
        QCOMPARE(selected(store), u"rigel@shop"_s);

        // Without a sign-in, a redirect reaches nothing.
        const LinkRouter bare(store);
        bare.route(callback);
        QCOMPARE(selected(store), u"rigel@shop"_s);
    }

    void create_data()
    {
        // %REPO% is the repository's top-level folder, %ROOT% a folder outside any repository.
        QTest::addColumn<QString>("url");
        // The row's flag goes to RepoFixture::make. The later columns are expectations: workspaces
        // is the total after the link, an empty agent means the link created nothing, and error is
        // only the start of the message.
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("workspaces");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("error");

        // A null string, not just an empty one: create() tells "no draft" from a draft by
        // isNull().
        const QString none;
        const QString notRegistered = u"Add the repository to Quillmere first, then open the link again."_s;
        QTest::newRow("registered name") << u"quillmere://new?repo=repo"_s << true << 1 << u"claude"_s << u"main"_s
                                         << none << none;
        QTest::newRow("registered path") << u"quillmere://new?repo=%REPO%"_s << true << 1 << u"claude"_s
                                         << u"main"_s << none << none;
        // Registering the repository brings one workspace and the link then adds its own, hence 2;
        // with a registered repository the total is 1.
        QTest::newRow("unregistered path: registered, then a second workspace")
            << u"quillmere://new?repo=%REPO%"_s << false << 2 << u"claude"_s << u"main"_s << none << none;
        // The repository gets registered under its top-level folder, which brings the 1 workspace,
        // but the link's path is not that folder and so still names no registered repository.
        QTest::newRow("unregistered subfolder: registered, then fails")
            << u"quillmere://new?repo=%REPO%/sub"_s << false << 1 << none << none << none << notRegistered;
        QTest::newRow("trailing slash differs from the top-level folder")
            << u"quillmere://new?repo=%REPO%/"_s << false << 1 << none << none << none << notRegistered;
        QTest::newRow("folder that is not a repository") << u"quillmere://new?repo=%ROOT%"_s << false << 0 << none
                                                         << none << none << notRegistered;
        QTest::newRow("unknown name") << u"quillmere://new?repo=shop"_s << true << 0 << none << none << none
                                      << notRegistered;
        QTest::newRow("no repo") << u"quillmere://new?prompt=x"_s << true << 0 << none << none << none
                                 << notRegistered;
        QTest::newRow("agent compared exactly") << u"quillmere://new?repo=repo&agent=Codex"_s << true << 1
                                                << u"claude"_s << u"main"_s << none << none;
        QTest::newRow("codex") << u"quillmere://new?repo=repo&agent=codex"_s << true << 1 << u"codex"_s
                               << u"main"_s << none << none;
        QTest::newRow("base") << u"quillmere://new?repo=repo&base=feature"_s << true << 1 << u"claude"_s
                              << u"feature"_s << none << none;
        // Falls back to main without an error, whereas a base such as "nope" below makes the
        // creation fail.
        QTest::newRow("base beginning with - counts as absent")
            << u"quillmere://new?repo=repo&base=-feature"_s << true << 1 << u"claude"_s << u"main"_s << none << none;
        QTest::newRow("prompt drafted, decoded, plus kept")
            << u"quillmere://new?repo=repo&prompt=Fix%20it+now"_s << true << 1 << u"claude"_s << u"main"_s
            << u"Fix it+now"_s << none;
        QTest::newRow("failed creation receives no draft")
            << u"quillmere://new?repo=repo&base=nope&prompt=x"_s << true << 0 << none << none << none
            << u"Couldn't create the workspace: "_s;
    }

    void create()
    {
        QFETCH(QString, url);
        QFETCH(bool, registered);
        QFETCH(int, workspaces);
        QFETCH(QString, agent);
        QFETCH(QString, base);
        QFETCH(QString, draft);
        QFETCH(QString, error);

        // The file exists to give the repository the folder sub, which one of the rows names.
        const Setup s = RepoFixture::make({{u"sub/file.txt"_s, "x\n"}}, registered);
        GitFixture::must(s.repoPath, {u"branch"_s, u"feature"_s});
        // The placeholders must go before parsing: %RE and %RO are not valid escapes, and a link
        // with a broken escape is refused as a whole.
        url.replace(u"%REPO%"_s, s.repoPath).replace(u"%ROOT%"_s, s.root);
        const std::optional<DeepLink> link = DeepLink::parse(url);
        // Every row here is a well-formed link; what fails in some of them is the creation, not
        // the parsing.
        QVERIFY(link);

        AppStore store;
        // The creation that handle() starts, waited for to its end.
        RepoFixture::wait(store.links().createLinkedWorkspace(*link));

        QCOMPARE(store.workspaces().size(), qsizetype(workspaces));
        if (error.isEmpty())
            QCOMPARE(store.lastError(), std::nullopt);
        else
            QVERIFY2(RepoFixture::lastError(store).startsWith(error), qPrintable(RepoFixture::lastError(store)));
        // Rows with an agent are those where the link created a workspace. It is the last in the
        // list, which matters when registering the repository has already added one.
        if (!agent.isEmpty()) {
            const Workspace w = store.workspaces().last();
            QCOMPARE(store.selection(), std::optional<QUuid>(w.id));
            QCOMPARE(rawValue(w.agent), agent);
            QCOMPARE(w.baseBranch, base);
            QVERIFY(WorkspaceNames::pool().contains(w.name));
            QCOMPARE(store.pendingDraft(w.id), draft.isNull() ? std::nullopt : std::optional<QString>(draft));
            // Drafted, not sent.
            for (const ChatItem& item : store.transcript(w.id))
                QVERIFY(item.kind != ChatItem::Kind::user);
        }
        // Looks at all chats, so a failed creation cannot leave its prompt behind under some other
        // id.
        if (draft.isNull())
            QVERIFY(store.pendingDrafts().isEmpty());
    }

    void hostileBases_data()
    {
        // The base a link names; the base the new workspace starts from, none when refused.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("startsFrom");
        // %2B decodes to a plus. Given to git fetch as a refspec, +main:refs/heads/quillmere/saved
        // would force the saved branch onto main and lose its commit.
        QTest::newRow("refspec forcing another branch") << u"%2Bmain:refs/heads/quillmere/saved"_s << QString();
        QTest::newRow("refspec") << u"main:quillmere/saved"_s << QString();
        QTest::newRow("range") << u"a..b"_s << QString();
        // %5E decodes to ^, so this names the parent of feature/x: a revision git can resolve, but
        // no branch name.
        QTest::newRow("revision expression") << u"feature/x%5E"_s << QString();
        QTest::newRow("option: counts as absent") << u"-x"_s << u"main"_s;
        QTest::newRow("valid, only on origin") << u"feature/x"_s << u"feature/x"_s;
    }

    void hostileBases()
    {
        QFETCH(QString, base);
        QFETCH(QString, startsFrom);
        using GitFixture::must;
        const Setup s = RepoFixture::make();
        // An archived workspace's branch with its saved work, not checked out anywhere.
        must(s.repoPath, {u"switch"_s, u"-qc"_s, u"quillmere/saved"_s});
        GitFixture::write(s.repoPath + u"/saved.txt"_s, "work\n");
        GitFixture::commitAll(s.repoPath, u"WIP"_s);
        // The commit is remembered to prove afterwards that no row has moved the branch.
        const QString saved = must(s.repoPath, {u"rev-parse"_s, u"HEAD"_s});
        // feature/x exists only on origin: only a fetch brings it.
        must(s.repoPath, {u"switch"_s, u"-qc"_s, u"feature/x"_s, u"main"_s});
        GitFixture::write(s.repoPath + u"/x.txt"_s, "x\n");
        GitFixture::commitAll(s.repoPath, u"x"_s);
        const QString x = must(s.repoPath, {u"rev-parse"_s, u"HEAD"_s});
        must(s.repoPath, {u"push"_s, u"-q"_s, u"origin"_s, u"feature/x"_s});
        // Git does not delete the branch that is checked out, so main has to be current before
        // feature/x can go.
        must(s.repoPath, {u"switch"_s, u"-q"_s, u"main"_s});
        must(s.repoPath, {u"branch"_s, u"-qD"_s, u"feature/x"_s});
        // The push also left a remote-tracking ref. With it in place the base could be resolved
        // locally and the row would pass without a fetch.
        must(s.repoPath, {u"update-ref"_s, u"-d"_s, u"refs/remotes/origin/feature/x"_s});

        AppStore store;
        // The base is appended still encoded, so its escapes are decoded by the parser like those
        // of a real link.
        const std::optional<DeepLink> link = DeepLink::parse(u"quillmere://new?repo=repo&base="_s + base);
        QVERIFY(link);
        RepoFixture::wait(store.links().createLinkedWorkspace(*link));

        // Compared for accepted and refused bases alike, before the two cases part.
        QCOMPARE(must(s.repoPath, {u"rev-parse"_s, u"quillmere/saved"_s}), saved);
        if (startsFrom.isEmpty()) {
            QVERIFY(store.workspaces().isEmpty());
            // Start and end are checked separately because the refused base stands between the
            // quotation marks and differs from row to row.
            QVERIFY2(RepoFixture::lastError(store).startsWith(u"Couldn't create the workspace: “"_s),
                     qPrintable(RepoFixture::lastError(store)));
            QVERIFY2(RepoFixture::lastError(store).endsWith(u"” is not a valid branch name."_s),
                     qPrintable(RepoFixture::lastError(store)));
            return;
        }
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(store.workspaces().size(), 1);
        const Workspace w = store.workspaces().first();
        QCOMPARE(w.baseBranch, startsFrom);
        // The hash was taken before the local refs were deleted, so a match means the workspace
        // starts from the commit fetched from origin.
        if (startsFrom == u"feature/x")
            QCOMPARE(must(w.path, {u"rev-parse"_s, u"HEAD"_s}), x);
    }

    void handleStartsTheCreationAndReturns()
    {
        const Setup s = RepoFixture::make();
        AppStore store;
        store.handle(u"quillmere://new?repo=repo&prompt=hello"_s);
        // The creation needs the event loop, which has not run since handle(), so nothing can be
        // there yet.
        QCOMPARE(store.workspaces().size(), 0);
        // Waiting for the draft and not the workspace covers both, as the workspace must exist by
        // the time its draft does. The macro keeps events running meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(store.pendingDrafts().size(), 1, EventWait::defaultTimeoutMs);
        QCOMPARE(store.workspaces().size(), 1);
        QCOMPARE(store.pendingDraft(store.workspaces().first().id), std::optional<QString>(u"hello"_s));
    }
};

// A Q_OBJECT class declared in a .cpp file needs its moc output included at the end of that file.
QM_TEST(LinksTest)
#include "links.moc"
