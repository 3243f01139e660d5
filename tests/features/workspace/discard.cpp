/*
 * Dirties a worktree, triggers the discard item of the tool bar's menu and answers the alert, once
 * for each button. After Discard the store's bump marks the end of the work, and the files are
 * checked only then. After Cancel the status must equal the one taken before the question. Neither
 * answer may leave an error in the store.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "WorkspaceFixture.h"

#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/components/AlertBox.h"
#include "shared/theme/AppearanceMode.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Discard All Changes… asks first, then resets the worktree; ignored files stay.
class DiscardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    void answers_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Discard") << 0;
        QTest::newRow("Cancel") << 1;
    }
    void answers()
    {
        QFETCH(int, button);
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        const QString& path = s.workspace.path;
        // One file of each sort: a tracked edit, a new file, a new file inside a new directory,
        // and an ignored one.
        GitFixture::write(path + u"/README.md"_s, "edited\n");
        GitFixture::write(path + u"/notes.txt"_s, "new\n");
        GitFixture::write(path + u"/scratch/deep.txt"_s, "new\n");
        GitFixture::write(path + u"/build.log"_s, "ignored\n");
        const QString before = WorkspaceFixture::status(path);
        AppStore store;
        WorkspaceView view(store, s.workspace.id);
        QSignalSpy bumps(&store, &AppStore::changesVersionChanged);

        QAction* discard = nullptr;
        for (QAction* action : view.workspaceToolbar()->moreMenu()->actions()) {
            if (action->text() == u"Discard All Changes…"_s)
                discard = action;
        }
        QVERIFY(discard);
        discard->trigger();
        AlertBox* alert = nullptr;
        // The assignment sits inside the condition so that each retry looks the alert up again and
        // the last result is kept for the checks below.
        QTRY_VERIFY((alert = view.findChild<AlertBox*>()) && alert->isVisible());
        QCOMPARE(alert->text(), u"Discard all uncommitted changes in feature?"_s);
        QCOMPARE(alert->informativeText(),
                 u"Edited files go back to the last commit and new files are deleted. Commits stay."_s);
        QCOMPARE(alert->buttonAt(0)->text(), u"Discard"_s);
        QCOMPARE(alert->buttonAt(1)->text(), u"Cancel"_s);
        alert->buttonAt(button)->click();

        if (button == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(bumps.size(), 1, EventWait::defaultTimeoutMs);
            // This status lists ignored files with "!!", so a fully reset worktree gives this one
            // line and not an empty string.
            QCOMPARE(WorkspaceFixture::status(path), u"!! build.log"_s);
            QCOMPARE(GitFixture::read(path + u"/README.md"_s), QByteArray("hello\n"));
            QCOMPARE(GitFixture::read(path + u"/build.log"_s), QByteArray("ignored\n"));
        } else {
            QTRY_VERIFY(!view.findChild<AlertBox*>());
            // Gives an unwanted discard time to show itself; a count of zero read at once would
            // prove little.
            QTest::qWait(200);
            QCOMPARE(bumps.size(), 0);
            QCOMPARE(WorkspaceFixture::status(path), before);
        }
        QCOMPARE(RepoFixture::lastError(store), QString());
    }
};

QM_TEST(DiscardTest)
#include "discard.moc"
