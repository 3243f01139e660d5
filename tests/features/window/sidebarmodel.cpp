/*
 * Checks how a store's workspaces are sorted into sidebar sections, by status and by repository.
 * Each test writes a state through StoreFixture and only then constructs an AppStore, which has to
 * find that state in place. The built model is flattened by render into one line of text, so a
 * single string comparison covers which sections exist, their order and the order of the rows
 * inside them.
 */
#include "TestRegistry.h"

#include "StoreFixture.h"

#include "core/appstore/AppStore.h"
#include "features/window/SidebarModel.h"
#include "shared/models/RawEnum.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest keeps each data cell as a metatype value, so the optional status is declared as one, at
// global scope as the macro requires.
Q_DECLARE_METATYPE(std::optional<WorkspaceStatus>)

namespace {

// The model as one line: "backlog: a b | repo A: c | cloud | archived: x".
QString render(const SidebarModel& model, const QList<Workspace>& workspaces)
{
    // An id that matches no listed workspace comes out as "?", so a stray row shows up in the
    // comparison instead of vanishing.
    auto nameOf = [&](const QUuid& id) {
        for (const Workspace& w : workspaces) {
            if (w.id == id)
                return w.name;
        }
        return u"?"_s;
    };
    QStringList parts;
    for (const SidebarModel::Section& section : model.sections) {
        QString part;
        switch (section.kind) {
        // Dereferencing is valid only while a section of this kind carries a status; whatever
        // builds the model has to keep that rule.
        case SidebarModel::Section::Kind::status: part = rawValue(*section.status); break;
        case SidebarModel::Section::Kind::repo: part = u"repo "_s + section.repoName; break;
        case SidebarModel::Section::Kind::cloud: part = u"cloud"_s; break;
        case SidebarModel::Section::Kind::archived: part = u"archived"_s; break;
        }
        // A section without rows prints its bare heading with no colon, as in "repo C".
        if (!section.workspaces.isEmpty()) {
            QStringList names;
            for (const QUuid& id : section.workspaces)
                names << nameOf(id);
            part += u": "_s + names.join(u' ');
        }
        parts << part;
    }
    return parts.join(u" | "_s);
}

} // namespace

class SidebarModelTest : public QObject {
    Q_OBJECT

private slots:
    void init() { StoreFixture::reset(); }

    // The first rule that applies decides; "running" counts a turn in any chat of the workspace.
    void effectiveStatus_data()
    {
        QTest::addColumn<std::optional<WorkspaceStatus>>("stored");
        QTest::addColumn<bool>("pr");
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("running"); // "", "main" or "extra"
        QTest::addColumn<QString>("expected");
        const std::optional<WorkspaceStatus> none;
        QTest::newRow("stored done while running") << std::optional(WorkspaceStatus::done) << true << true << u"main"_s << u"done"_s;
        QTest::newRow("stored backlog with a PR") << std::optional(WorkspaceStatus::backlog) << true << false << QString() << u"backlog"_s;
        // From here on nothing is stored, so the next signal decides: a pull request beats both a
        // running turn and a session.
        QTest::newRow("PR and running") << none << true << false << u"main"_s << u"inReview"_s;
        QTest::newRow("PR and session") << none << true << true << QString() << u"inReview"_s;
        QTest::newRow("session only") << none << false << true << QString() << u"inProgress"_s;
        QTest::newRow("main chat running") << none << false << false << u"main"_s << u"inProgress"_s;
        QTest::newRow("extra chat running") << none << false << false << u"extra"_s << u"inProgress"_s;
        QTest::newRow("nothing") << none << false << false << QString() << u"backlog"_s;
    }
    void effectiveStatus()
    {
        QFETCH(std::optional<WorkspaceStatus>, stored);
        QFETCH(bool, pr);
        QFETCH(bool, session);
        QFETCH(QString, running);
        QFETCH(QString, expected);

        const Repo repo = StoreFixture::repo(u"A"_s);
        Workspace w = StoreFixture::workspace(repo, u"w"_s, 100);
        w.status = stored;
        if (pr)
            w.prURL = u"https://github.com/o/r/pull/1"_s;
        if (session)
            w.sessionID = u"s-1"_s;
        ChatTab extra;
        extra.title = u"Chat 2"_s;
        w.extraChats = QList<ChatTab>{extra};
        StoreFixture::writeState({repo}, {w});

        AppStore store;
        // A turn is keyed by chat: the workspace's own id stands for its main chat, while an extra
        // chat goes by its own id.
        if (running == u"main"_s)
            store.setRunning(w.id, true);
        else if (running == u"extra"_s)
            store.setRunning(extra.id, true);
        QCOMPARE(render(SidebarModel::build(store, true), store.workspaces()), expected + u": w | cloud"_s);
        // Asks the rule directly, without the store. Both "main" and "extra" are non-empty, so
        // either one passes as running.
        QCOMPARE(rawValue(SidebarModel::effectiveStatus(w, !running.isEmpty())), expected);
        // By repository the status changes nothing.
        QCOMPARE(render(SidebarModel::build(store, false), store.workspaces()), u"repo A: w | cloud"_s);
    }

    // Groups in status order, each in the sidebar's order of repositories (pinned first, then
    // newest); empty groups left out, empty repositories kept; archived last, only when any.
    void sectionsAndOrder()
    {
        const Repo a = StoreFixture::repo(u"A"_s);
        const Repo b = StoreFixture::repo(u"B"_s);
        const Repo c = StoreFixture::repo(u"C"_s);
        Workspace a1 = StoreFixture::workspace(a, u"a1"_s, 100);
        Workspace a2 = StoreFixture::workspace(a, u"a2"_s, 50);
        a2.pinned = true;
        Workspace a3 = StoreFixture::workspace(a, u"a3"_s, 200);
        a3.prURL = u"https://github.com/o/r/pull/3"_s;
        Workspace b1 = StoreFixture::workspace(b, u"b1"_s, 300);
        Workspace old = StoreFixture::workspace(b, u"old"_s, 10);
        old.archived = true;
        Workspace older = StoreFixture::workspace(a, u"older"_s, 5);
        older.archived = true;
        // Here older is written before old, and its repository A before B, yet the archived
        // section lists old first: its stamp 10 is newer than 5, so neither the written nor the
        // repository order decides there.
        StoreFixture::writeState({a, b, c}, {a1, b1, older, a2, a3, old});
        {
            AppStore store;
            const QList<Workspace> all = store.workspaces();
            // In the backlog a2 leads because it is pinned, despite its stamp of 50, and b1 comes
            // last despite 300, because repository A goes before B.
            QCOMPARE(render(SidebarModel::build(store, true), all),
                     u"backlog: a2 a1 b1 | inReview: a3 | cloud | archived: old older"_s);
            QCOMPARE(render(SidebarModel::build(store, false), all),
                     u"repo A: a2 a3 a1 | repo B: b1 | repo C | cloud | archived: old older"_s);
            // Six workspaces less the two archived ones leaves 4; the empty repository and the
            // cloud section add no selectable row.
            QCOMPARE(SidebarModel::build(store, false).selectableRows().size(), 4);
        }

        StoreFixture::writeState({a}, {});
        AppStore empty;
        QCOMPARE(render(SidebarModel::build(empty, true), {}), u"cloud"_s);
        QCOMPARE(render(SidebarModel::build(empty, false), {}), u"repo A | cloud"_s);
    }
};

QM_TEST(SidebarModelTest)
#include "sidebarmodel.moc"
