/*
 * Tests the new-workspace sheet: its branch form, keyboard order and GitHub lists, and the
 * workspace that comes out of it. Each test builds a temporary repository, a fake gh, an AppStore
 * and then the sheet, in that order, so that settings and replies are in place before the sheet
 * asks for them. Branches and GitHub items arrive asynchronously, so the tests wait for the loaded
 * state before they compare or pick. A sheet deletes itself after it is created from or rejected;
 * the QPointer turning null marks that moment, and the store is examined afterwards.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetFixture.h"

#include "features/sheets/NewWorkspaceSheet.h"
#include "shared/theme/AppearanceMode.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using Source = NewWorkspaceSheet::Source;

// Needed for Source to be a test data column, which QtTest keeps as a QVariant-style typed value.
Q_DECLARE_METATYPE(NewWorkspaceSheet::Source)

class NewWorkspaceSheetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }
    // Runs after each test and data row, even when a failed check returned early, so the codex
    // default cannot reach a later test.
    void cleanup()
    {
        UserDefaults::standard().remove(u"defaultAgent"_s);
        UserDefaults::standard().remove(u"workspacesRoot"_s);
    }

    // A default branch with no local branch is offered first and chosen; the agent follows
    // the setting; a typed name goes to the store as typed.
    void branchSource()
    {
        RepoFixture::Setup s = RepoFixture::make();
        GitFixture::must(s.repoPath, {u"branch"_s, u"feature"_s});
        UserDefaults::standard().setValue(u"defaultAgent"_s, u"codex"_s);
        FakeGh path;
        AppStore store;
        // Only this copy gets the default branch "trunk"; s.repo keeps its own values for the
        // second sheet below.
        Repo repo = s.repo;
        repo.defaultBranch = u"trunk"_s;
        QPointer<NewWorkspaceSheet> sheet = new NewWorkspaceSheet(store, repo);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Ready for the name at once.
        QTRY_COMPARE(QApplication::focusWidget(), sheet->findChild<QLineEdit*>(u"name"_s));
        QCOMPARE(sheet->agent(), AgentKind::codex);
        // No base is chosen until the branch list is in, so a caller that reads it too early gets
        // an empty string.
        QCOMPARE(sheet->base(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->branchesLoaded(), EventWait::defaultTimeoutMs);
        // "trunk" has no local branch, yet it is put ahead of the two that exist, "feature" and
        // "main".
        QCOMPARE(sheet->branches(), (QStringList{u"trunk"_s, u"feature"_s, u"main"_s}));
        QCOMPARE(sheet->base(), u"trunk"_s);
        QVERIFY(sheet->actionButton()->isEnabled());
        sheet->reject();
        // Closing only schedules the deletion, so the pointer turns null once the event loop has
        // run.
        QTRY_VERIFY(!sheet);

        sheet = new NewWorkspaceSheet(store, s.repo);
        sheet->present();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->branchesLoaded(), EventWait::defaultTimeoutMs);
        sheet->setName(u"My Thing"_s);
        sheet->setAgent(AgentKind::claude);
        QTest::keyClick(sheet, Qt::Key_Return);
        // Checked straight after the key press: the sheet must already be busy and its button
        // disabled, or a second Return could create a second workspace.
        QVERIFY(sheet->isCreating());
        QVERIFY(!sheet->actionButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(RepoFixture::lastError(store), QString());
        QCOMPARE(store.workspaces().size(), 1);
        // The sheet passes on "My Thing" and the stored name is the "my-thing" form of it.
        QCOMPARE(store.workspaces().first().name, u"my-thing"_s);
        // The default agent setting still says codex here, so this shows that a choice made in the
        // sheet wins over it.
        QCOMPARE(store.workspaces().first().agent, AgentKind::claude);
    }

    // Tab walks the sheet in reading order, the segments being one stop: segments, Agent,
    // Name, Branch from, Cancel, Create, and round; the arrows move along the segments.
    void tabOrder()
    {
        RepoFixture::Setup s = RepoFixture::make();
        FakeGh path;
        AppStore store;
        QPointer<NewWorkspaceSheet> sheet = new NewWorkspaceSheet(store, s.repo);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The walk below is counted from the name field, so the focus must have settled there
        // first.
        QTRY_COMPARE(QApplication::focusWidget(), sheet->findChild<QLineEdit*>(u"name"_s));
        // Tab passes over disabled controls, so the order is taken once loading is over and the
        // controls have their final state.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->branchesLoaded(), EventWait::defaultTimeoutMs);
        // Cancel and Create have no object name and are reported by their text; other widgets are
        // reported by object name, and a lost focus as "none".
        const auto name = [](const QWidget* w) {
            if (const auto* button = qobject_cast<const QPushButton*>(w); button && button->objectName().isEmpty())
                return button->text();
            return w ? w->objectName() : u"none"_s;
        };
        QStringList order;
        // There are six stops, so the seventh step has to land on "base" again, which proves that
        // the chain closes.
        for (int i = 0; i < 7; ++i) {
            // The focus widget is looked up anew for each press, since the key must go to
            // whichever control holds the focus now.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(name(QApplication::focusWidget()));
        }
        QCOMPARE(order, (QStringList{u"base"_s, u"Cancel"_s, u"Create"_s, u"segment Branch"_s, u"agent"_s,
                                     u"name"_s, u"base"_s}));
        // Three steps back from "base" pass "name" and "agent" and end on the segments.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(name(QApplication::focusWidget()), u"segment Branch"_s);
        // One arrow press both moves the focus and switches the source; there is no separate press
        // to confirm.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(sheet->source(), Source::pr);
        QCOMPARE(name(QApplication::focusWidget()), u"segment Pull Request"_s);
        sheet->reject();
    }

    // What the list's area shows for each answer of gh.
    void lists_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<bool>("ghInstalled");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("pull requests") << Source::pr << true << u"pr-list.json"_s << 0 << QByteArray()
                                       << QStringList{u"#7 Fix: crash on start"_s, u"#9 Übersetzung & Tippfehler"_s}
                                       << QString();
        QTest::newRow("issues") << Source::issue << true << u"issue-list.json"_s << 0 << QByteArray()
                                << QStringList{u"#12 Login fails"_s, u"#13 Document the settings"_s} << QString();
        // The exit status stays 0 because gh cannot be run at all; the message is the sheet's own
        // advice.
        QTest::newRow("no gh") << Source::pr << false << QString() << 0 << QByteArray() << QStringList()
                               << u"This needs the GitHub CLI. Install it with `sudo apt install gh`, then run "
                                  "`gh auth login`."_s;
        // The sheet shows what gh wrote to its error output, without the line break at the end.
        QTest::newRow("gh fails") << Source::pr << true << QString() << 1
                                  << QByteArray("HTTP 401: Bad credentials (https://api.github.com/graphql)\n")
                                  << QStringList() << u"HTTP 401: Bad credentials (https://api.github.com/graphql)"_s;
        // With nothing on the error output, the message falls back to naming the command that
        // failed.
        QTest::newRow("gh fails silently") << Source::issue << true << QString() << 1 << QByteArray() << QStringList()
                                           << u"gh issue list failed"_s;
        // Output that cannot be parsed but comes with status 0 is treated as an empty list, so the
        // plain "none open" message appears and no error heading.
        QTest::newRow("not JSON") << Source::pr << true << u"<html>rate limited</html>"_s << 0 << QByteArray()
                                  << QStringList() << u"No open pull requests."_s;
        QTest::newRow("no issues") << Source::issue << true << u"[]"_s << 0 << QByteArray() << QStringList()
                                   << u"No open issues."_s;
    }
    void lists()
    {
        QFETCH(Source, source);
        QFETCH(bool, ghInstalled);
        QFETCH(QString, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);

        RepoFixture::Setup s = RepoFixture::make();
        FakeGh path{FakeGhOptions().notInstalled(!ghInstalled)};
        // The delay of 0.3 seconds keeps the reply outstanding while the loading state is checked
        // below.
        path.replyFile(source == Source::pr ? u"pr-list"_s : u"issue-list"_s, out, status, err, 0.3);
        AppStore store;
        QPointer<NewWorkspaceSheet> sheet = new NewWorkspaceSheet(store, s.repo);
        sheet->present();
        // The segment's object name is built from the source's raw value: Source::pr gives
        // "segment Pull Request".
        sheet->findChild<QPushButton*>(u"segment "_s + rawValue(source))->click();
        QCOMPARE(sheet->source(), source);
        // Without gh there is nothing to wait for, so the loading state is not demanded in that
        // case.
        if (ghInstalled) {
            QVERIFY(sheet->isLoadingItems());
            QCOMPARE(sheet->itemsMessage(), u"Loading from GitHub…"_s);
        }
        // In the list sources Create needs a picked item, so it is disabled while loading and also
        // after the list has arrived.
        QVERIFY(!sheet->actionButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoadingItems(), EventWait::defaultTimeoutMs);

        QStringList shown;
        for (const GitHub::ListItem& item : sheet->items())
            shown << u'#' + QString::number(item.number) + u' ' + item.title;
        // Only as many items as the row lists are compared; where it lists none, the message below
        // tells the cases apart.
        QCOMPARE(shown.mid(0, rows.size()), rows);
        QCOMPARE(sheet->itemsMessage(), message);
        // A failure says what failed above gh's words.
        const bool failed = !ghInstalled || status != 0;
        // The "no gh" row has status 0 but still counts as a failure. An empty list is no failure
        // and has no heading, only its message.
        QCOMPARE(sheet->itemsErrorHeading(), !failed                 ? QString()
                                             : source == Source::pr ? u"Couldn't list the open pull requests."_s
                                                                    : u"Couldn't list the open issues."_s);
        QVERIFY(!sheet->actionButton()->isEnabled());
        if (!rows.isEmpty()) {
            // Picking goes by GitHub number, not by position: the second entry is 9 for pull
            // requests and 13 for issues.
            sheet->pick(sheet->items()[1].number);
            QCOMPARE(sheet->picked(), std::optional(sheet->items()[1].number));
            QVERIFY(sheet->actionButton()->isEnabled());
        }
        // Back to "Branch": the form again, nothing loaded.
        sheet->findChild<QPushButton*>(u"segment Branch"_s)->click();
        QVERIFY(sheet->actionButton()->isEnabled());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        // An item was picked along the way in some rows; leaving with Escape must still create
        // nothing.
        QCOMPARE(store.workspaces().size(), 0);
    }

    // A slow pull-request list that answers after the user moved on to issues must not
    // fill the issue list, so Create hands an issue to the store.
    void lateAnswerDropped()
    {
        RepoFixture::Setup s = RepoFixture::make();
        FakeGh path;
        // The pull requests answer after 1.5 seconds and the issues without a set delay, so the
        // replies come back in the reverse order of the requests.
        path.replyFile(u"pr-list"_s, u"pr-list.json"_s, 0, {}, 1.5);
        path.replyFile(u"issue-list"_s, u"issue-list.json"_s);
        AppStore store;
        QPointer<NewWorkspaceSheet> sheet = new NewWorkspaceSheet(store, s.repo);
        sheet->present();
        // The two calls follow each other without an event loop in between, so the first request
        // is still open when the source changes.
        sheet->setSource(Source::pr);
        sheet->setSource(Source::issue);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoadingItems(), EventWait::defaultTimeoutMs);
        QCOMPARE(sheet->items().size(), 2);
        // Long enough for the pull requests to arrive.
        QTest::qWait(2500);
        QCOMPARE(sheet->items().size(), 2);
        // Both lists have at least two entries, so the size alone would not reveal a swap; the
        // first title does.
        QCOMPARE(sheet->items().first().title, u"Login fails"_s);
        sheet->pick(13);
        sheet->create();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(RepoFixture::lastError(store), QString());
        QCOMPARE(store.workspaces().size(), 1);
        const Workspace w = store.workspaces().first();
        // The workspace is named after the picked issue's number, with more text behind the second
        // hyphen.
        QVERIFY2(w.name.startsWith(u"issue-13-"_s), qPrintable(w.name));
        // A missing draft becomes an empty string here, so it fails the check instead of reading
        // an empty optional.
        QVERIFY(store.pendingDraft(w.id).value_or(QString()).startsWith(u"Resolve GitHub issue #13"_s));
    }
};

QM_TEST(NewWorkspaceSheetTest)
#include "newworkspacesheet.moc"
