#include "TestRegistry.h"

#include "EventWait.h"
#include "GitFixture.h"
#include "StoreFixture.h"
#include "TurnFixture.h"

#include "app/QuillmereApp.h"
#include "features/window/MainWindow.h"
#include "features/window/Sidebar.h"
#include "features/window/WorkspaceRow.h"
#include "shared/theme/DiffStat.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TurnFixture;

namespace {

// The row's "+a−d", or nothing while it shows no counts.
QString shownCounts(QuillmereApp& app, const QUuid& id)
{
    WorkspaceRow* row = app.window().sidebar()->row(id);
    const auto counts = row ? row->shownCounts() : std::nullopt;
    return counts ? DiffStat::additionsText(counts->additions) + DiffStat::deletionsText(counts->deletions) : QString();
}

} // namespace

// The sidebar's counts come from the store's own reads, not from an open Changes view.
class ChangeTotalsAppTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GitFixture::configureHome(); }
    void init()
    {
        StoreFixture::reset();
        presetLoginEnvironment();
    }

    void rowsCountWithoutOpeningTheirWorkspaces()
    {
        QTemporaryDir dir;
        const Agent agent(dir.filePath(u"agent"_s));
        Repo repo = StoreFixture::repo(u"r"_s);
        repo.path = dir.filePath(u"r"_s);
        makeRepo(repo.path);
        Workspace a = StoreFixture::workspace(repo, u"a"_s, 2);
        Workspace b = StoreFixture::workspace(repo, u"b"_s, 1);
        for (Workspace* w : {&a, &b}) {
            w->path = dir.filePath(w->name);
            makeRepo(w->path);
        }
        writeText(a.path + u"/a.txt"_s, u"one\ntwo\nthree\n"_s);
        writeText(b.path + u"/a.txt"_s, u"uno\n"_s);
        StoreFixture::writeState({repo}, {a, b});

        QuillmereApp app;
        // Counted once the window's first frame is out, as at a real start.
        app.window().show();
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(app, a.id), u"+2−0"_s, EventWait::defaultTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(app, b.id), u"+1−1"_s, EventWait::defaultTimeoutMs);

        // A turn in b while a is shown: b's row follows once the turn ends.
        app.store().select(a.id);
        agent.steps({u"write new.txt fresh"_s, u"exit 0"_s});
        app.store().send(u"go"_s, b.id);
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 1 && !app.store().isRunning(b.id), EventWait::defaultTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(app, b.id), u"+2−1"_s, EventWait::defaultTimeoutMs);
        QCOMPARE(shownCounts(app, a.id), u"+2−0"_s);
    }
};

QM_TEST(ChangeTotalsAppTest)
#include "changetotals.moc"
