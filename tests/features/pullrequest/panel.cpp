/*
 * Checks what the pull request panel shows for a given answer of gh, and when it asks again. A
 * test stages its replies first, because constructing the panel starts the first load, then waits
 * for loadFinished and reads the widgets. Replies that end in a number answer just that call,
 * which lets a test script a series of loads with failures or delays in between. The merge method
 * lives in UserDefaults, which the tests share, so it is cleared before each one.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PullRequestFixture.h"
#include "RecordingLauncher.h"

#include "shared/components/EmptyState.h"
#include "shared/components/SymbolView.h"
#include "features/pullrequest/MergeMethod.h"
#include "features/pullrequest/PullRequestContent.h"
#include "platform/UserDefaults.h"
#include "shared/theme/Chip.h"
#include "shared/theme/Theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace PullRequestFixture;

namespace {

// Read during static initialisation, before a test body runs.
const QByteArray noPR = fixture("no-pr.err");

// Returns the texts in the order of the chips, so comparing the whole list also catches an extra,
// missing or misplaced chip.
QStringList chipTexts(const PullRequestContent& content)
{
    QStringList out;
    for (const Chip* chip : content.chips())
        out << chip->text();
    return out;
}

// Runs over the same chips as chipTexts(), so entry i of both lists describes the same chip.
QList<ThemeColor> chipTints(const PullRequestContent& content)
{
    QList<ThemeColor> out;
    for (const Chip* chip : content.chips())
        out << chip->tint();
    return out;
}

// The name must match exactly; the first match wins, and null means that no check has that name.
const PullRequestContent::CheckRow* row(const PullRequestContent& content, const QString& name)
{
    for (const PullRequestContent::CheckRow& r : content.checkRows()) {
        if (r.check.name == name)
            return &r;
    }
    return nullptr;
}

} // namespace

class PullRequestPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and data row, so the word "admin" stored by the picker test
    // cannot leak into another test.
    void init() { UserDefaults::standard().remove(MergeMethod::settingKey()); }

    // Only the spinner until the first reply, whatever runs meanwhile; a branch without a
    // pull request then shows the empty state with its names and no error.
    void spinnerThenTheEmptyState()
    {
        // Starts without a recorded address, so the check further down shows that a reply without
        // a pull request records none.
        Setup s = make(std::nullopt);
        // The delay leaves time to look at the panel before its first reply.
        s.gh->reply(u"pr-view"_s, {}, 1, noPR, 0.5);
        PullRequestPanel panel(*s.store, s.id());
        panel.resize(420, 600);
        panel.show();
        // The busy text is set but stays hidden while the spinner is up; once the load is done it
        // appears without being set again.
        panel.setBusy(u"Merging…"_s);
        QVERIFY(panel.spinner()->isVisible());
        QVERIFY(!panel.busyLabel()->isVisible());
        QVERIFY(!panel.isLoaded());

        QVERIFY(loaded(panel));
        QVERIFY(panel.busyLabel()->isVisible());
        panel.setBusy(std::nullopt);
        QVERIFY(!panel.busyLabel()->isVisible());
        QVERIFY(panel.isLoaded());
        QVERIFY(!panel.spinner()->isVisible());
        QVERIFY(panel.emptyState()->isVisible());
        QCOMPARE(panel.emptyHint()->text(),
                 u"Use Create PR in the toolbar to push quillmere/feature and open one into main. Checks, reviews "
                 "and merging then show up here."_s);
        QVERIFY(panel.emptyHint()->isVisible());
        QVERIFY(!panel.emptyError()->isVisible());
        // gh exited with 1, yet this particular message means that the branch has no pull request,
        // so it is not treated as an error. failedLoads() covers a failure with another message.
        QCOMPARE(panel.error(), std::nullopt);
        QCOMPARE(s.store->workspace(s.id())->prURL, std::nullopt);
        // Exactly one call, which asks by branch name because no number is known yet, and lists
        // each field the panel reads.
        QCOMPARE(s.gh->calls(), (QList<QStringList>{{u"pr"_s, u"view"_s, u"quillmere/feature"_s, u"--json"_s,
                                                     u"number,url,title,state,isDraft,mergeable,reviewDecision,"
                                                     "statusCheckRollup,comments"_s}}));
    }

    // The rows vary four fields of the recorded view and give the chips, their tints, whether
    // there is a merge card and whether its button can be pressed.
    void chips_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("mergeable");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<ThemeColor>>("tints");
        QTest::addColumn<bool>("mergeCard");
        QTest::addColumn<bool>("mergeEnabled");
        const ThemeColor purple = ThemeColor::dynamic(0xAF52DE, 0xBF5AF2);
        using Tints = QList<ThemeColor>;
        QTest::newRow("open") << u"OPEN"_s << false << u""_s << u"MERGEABLE"_s << QStringList{u"Open"_s}
                              << Tints{Theme::added} << true << true;
        // Only CONFLICTING blocks the merge button; while GitHub has not worked out the answer, it
        // stays enabled.
        QTest::newRow("unknown mergeable") << u"OPEN"_s << false << u""_s << u"UNKNOWN"_s << QStringList{u"Open"_s}
                                           << Tints{Theme::added} << true << true;
        // A draft keeps its merge card, but the button is disabled and a Ready button is there as
        // well.
        QTest::newRow("draft") << u"OPEN"_s << true << u""_s << u"MERGEABLE"_s << QStringList{u"Draft"_s}
                               << Tints{Theme::subtle} << true << false;
        QTest::newRow("merged") << u"MERGED"_s << false << u""_s << u"UNKNOWN"_s << QStringList{u"Merged"_s}
                                << Tints{purple} << false << false;
        // Text and tint are chosen separately: the draft flag decides the word, while the merged
        // state decides the colour and removes the card.
        QTest::newRow("merged draft") << u"MERGED"_s << true << u""_s << u"UNKNOWN"_s << QStringList{u"Draft"_s}
                                      << Tints{purple} << false << false;
        QTest::newRow("closed") << u"CLOSED"_s << false << u""_s << u"UNKNOWN"_s << QStringList{u"Closed"_s}
                                << Tints{Theme::removed} << false << false;
        QTest::newRow("approved") << u"OPEN"_s << false << u"APPROVED"_s << u"MERGEABLE"_s
                                  << QStringList{u"Open"_s, u"Approved"_s} << Tints{Theme::added, Theme::added}
                                  << true << true;
        // A review decision adds a second chip but does not disable merging, and the same holds
        // for a required review.
        QTest::newRow("changes requested")
            << u"OPEN"_s << false << u"CHANGES_REQUESTED"_s << u"MERGEABLE"_s
            << QStringList{u"Open"_s, u"Changes Requested"_s} << Tints{Theme::added, Theme::warning} << true << true;
        QTest::newRow("review required") << u"OPEN"_s << false << u"REVIEW_REQUIRED"_s << u"MERGEABLE"_s
                                         << QStringList{u"Open"_s, u"Review Required"_s}
                                         << Tints{Theme::added, Theme::warning} << true << true;
        // The conflict chip comes last and is the one case here with a symbol.
        QTest::newRow("conflicting") << u"OPEN"_s << false << u""_s << u"CONFLICTING"_s
                                     << QStringList{u"Open"_s, u"Conflicts"_s} << Tints{Theme::added, Theme::removed}
                                     << true << false;
    }
    void chips()
    {
        QFETCH(QString, state);
        QFETCH(bool, draft);
        QFETCH(QString, decision);
        QFETCH(QString, mergeable);
        QFETCH(QStringList, texts);
        QFETCH(QList<ThemeColor>, tints);
        QFETCH(bool, mergeCard);
        QFETCH(bool, mergeEnabled);
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view({{u"state"_s, state},
                                        {u"isDraft"_s, draft},
                                        {u"reviewDecision"_s, decision},
                                        {u"mergeable"_s, mergeable}}));
        // The panel is not shown in this test, and a widget inside a hidden window reports
        // isVisible() as false. The checks below therefore ask whether a widget exists or is
        // enabled.
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        PullRequestContent* content = panel.content();
        QVERIFY(content);
        QCOMPARE(content->title()->text(), u"#42 Add the widget cache"_s);
        QCOMPARE(chipTexts(*content), texts);
        QCOMPARE(chipTints(*content), tints);
        // Looking at the last chip is enough, since a conflict chip stands at the end: the
        // conflicting row expects the triangle there, the others no symbol.
        QCOMPARE(content->chips().constLast()->symbol(),
                 mergeable == u"CONFLICTING"_s ? std::optional(u"exclamationmark.triangle.fill"_s) : std::nullopt);
        QCOMPARE(content->mergeCard() != nullptr, mergeCard);
        // Without a merge card its buttons are not looked at; the Ready button is expected for a
        // draft and for nothing else.
        if (mergeCard) {
            QCOMPARE(content->mergeButton()->isEnabled(), mergeEnabled);
            QCOMPARE(content->readyButton() != nullptr, draft);
        }
        // No row changes the comments or the base branch, so both labels are the same in each.
        QCOMPARE(content->addressButton()->text(), u"Address Comments (3+)"_s);
        QCOMPARE(content->updateButton()->text(), u"Update from main"_s);
    }

    // The recorded checks: runs, commit statuses, pending, skipped, an empty address.
    void checks()
    {
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view());
        // Collects what a click on a link would launch, so that its arguments can be compared.
        RecordingLauncher launcher;
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        PullRequestContent* content = panel.content();
        QVERIFY(content);
        QVERIFY(content->fixButton());
        QVERIFY(!content->noChecksLabel());
        // Counts every recorded check, so one that is dropped or shown twice fails here before the
        // lookups by name.
        QCOMPARE(content->checkRows().size(), 7);

        // Re-run only for a failure of an Actions run; the failed status of another
        // service has none.
        QVERIFY(row(*content, u"lint"_s)->rerun);
        QVERIFY(!row(*content, u"codecov/patch"_s)->rerun);
        QVERIFY(!row(*content, u"build (ubuntu-latest)"_s)->rerun);
        QCOMPARE(row(*content, u"deploy-preview"_s)->symbol->symbol(), u"minus.circle"_s);
        QCOMPARE(row(*content, u"deploy-preview"_s)->symbol->color(), Theme::subtle);
        QCOMPARE(row(*content, u"test (ubuntu-latest)"_s)->symbol->symbol(), u"clock.fill"_s);
        QCOMPARE(row(*content, u"lint"_s)->symbol->color(), Theme::removed);
        // An empty address gives no link.
        QVERIFY(!row(*content, u"license/cla"_s)->link);
        QVERIFY(row(*content, u"ci/circleci: test"_s)->link);

        // The order of the two clicks fixes the indices below: the check's own address is launch 0
        // and the pull request is launch 1.
        row(*content, u"ci/circleci: test"_s)->link->click();
        content->openButton()->click();
        QCOMPARE(launcher.launches.size(), 2);
        QCOMPARE(launcher.launches[0].arguments, QStringList{u"https://circleci.com/gh/acme/widgets/1234"_s});
        QCOMPARE(launcher.launches[1].arguments, QStringList{kURL});
    }

    // Three addresses that must not be opened: a scheme other than the web's, a host with a space
    // in it, and none at all.
    void noChecksAndAddressesThatDoNotOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("script") << u"javascript:alert(1)"_s;
        QTest::newRow("not an address") << u"http://exa mple.com/pull/1"_s;
        QTest::newRow("empty") << u""_s;
    }
    void noChecksAndAddressesThatDoNotOpen()
    {
        QFETCH(QString, url);
        // The workspace has already recorded the very address that the reply gives, so the first
        // load changes nothing and no second one follows.
        Setup s = make(url);
        QJsonObject o = QJsonDocument::fromJson(fixture("pr-view-no-checks.json")).object();
        o.insert(u"url"_s, url);
        s.gh->reply(u"pr-view"_s, QJsonDocument(o).toJson(QJsonDocument::Compact));
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        PullRequestContent* content = panel.content();
        QVERIFY(content);
        // The button is left out altogether and not merely disabled. The same goes for the fix
        // button when there are no checks.
        QVERIFY(!content->openButton());
        QVERIFY(!content->fixButton());
        QVERIFY(content->noChecksLabel());
        QCOMPARE(content->noChecksLabel()->text(), u"No checks on this pull request."_s);
    }

    // Recording the address moves the load key: one more load, which records nothing.
    void aFirstLoadThatRecordsTheAddressLoadsTwice()
    {
        Setup s = make(std::nullopt);
        s.gh->reply(u"pr-view"_s, view());
        // Set up before the panel, so that the change made by the first load is counted.
        QSignalSpy recorded(s.store.get(), &AppStore::workspaceChanged);
        PullRequestPanel panel(*s.store, s.id());
        // The first load writes kURL to the workspace and so causes one workspaceChanged. That
        // starts the second load, which finds the same address and changes nothing: two views, one
        // change.
        QVERIFY(loaded(panel));
        QVERIFY(loaded(panel));
        QCOMPARE(s.store->workspace(s.id())->prURL, kURL);
        QCOMPARE(recorded.size(), 1);
        // Passes when no load finishes within half a second, which shows that the loads do not
        // keep starting each other.
        QVERIFY(!loaded(panel, 500));
        QCOMPARE(s.gh->views(), 2);

        // A bump of the change counter loads again.
        s.store->bumpChanges(s.id());
        QVERIFY(loaded(panel));
        QCOMPARE(s.gh->views(), 3);
        // Still 1: neither the bump nor the load it causes changes the workspace.
        QCOMPARE(recorded.size(), 1);
    }

    // A failed first load shows its error in the empty state; a failed later one keeps
    // the pull request on screen with the error under the header, until a load succeeds.
    void failedLoads()
    {
        // Four loads in a row: a failure without any message, a success, a failure with a message,
        // and a success with a new title.
        Setup s = make();
        s.gh->reply(u"pr-view"_s, {}, 1, {}, 0, 1);
        s.gh->reply(u"pr-view"_s, view(), 0, {}, 0, 2);
        s.gh->reply(u"pr-view"_s, {}, 1, "HTTP 502: Bad Gateway (https://api.github.com/graphql)\n", 0, 3);
        s.gh->reply(u"pr-view"_s, view({{u"title"_s, u"Add the <b>widget</b> cache"_s}}), 0, {}, 0, 4);
        PullRequestPanel panel(*s.store, s.id());
        panel.resize(420, 600);
        panel.show();
        QVERIFY(loaded(panel));
        QVERIFY(panel.emptyState()->isVisible());
        // gh wrote nothing to its error output, so a sentence naming the command is shown in place
        // of an empty error.
        QCOMPARE(panel.emptyError()->text(), u"gh pr view failed"_s);
        QVERIFY(panel.emptyError()->isVisible());
        QCOMPARE(panel.emptyErrorHeading()->text(), u"Couldn't read the pull request."_s);
        QVERIFY(panel.emptyErrorHeading()->isVisible());
        // Nothing above the error says there is no pull request: gh could not tell.
        QVERIFY(!panel.emptyHint()->isVisible());
        QVERIFY(!panel.emptyState()->titleLabel()->isVisible());
        // isHidden() asks about the widget itself, whereas isVisible() is also false when just an
        // ancestor is hidden. So it is the title's container that has to be hidden, not only the
        // label in it.
        QVERIFY(panel.emptyState()->titleLabel()->parentWidget()->isHidden());

        panel.load();
        QVERIFY(loaded(panel));
        QVERIFY(panel.content());
        QVERIFY(!panel.content()->errorLabel()->isVisible());

        // The third load goes through the button, where the others call load() or come from the
        // constructor.
        panel.content()->refreshButton()->click();
        QVERIFY(loaded(panel));
        QVERIFY(panel.content());
        // The title still comes from the second load: a failed load adds its error and leaves the
        // pull request alone.
        QCOMPARE(panel.pr()->title, u"Add the widget cache"_s);
        QCOMPARE(panel.content()->errorLabel()->text(),
                 u"HTTP 502: Bad Gateway (https://api.github.com/graphql)"_s);
        QVERIFY(panel.content()->errorLabel()->isVisible());
        QCOMPARE(panel.content()->errorHeading()->text(), u"Couldn't read the pull request."_s);

        panel.load();
        QVERIFY(loaded(panel));
        // A success clears the earlier error and its label without any other step.
        QCOMPARE(panel.error(), std::nullopt);
        QVERIFY(!panel.content()->errorLabel()->isVisible());
        // Outside text is shown as written, never as markup.
        QCOMPARE(panel.content()->title()->textFormat(), Qt::PlainText);
        QCOMPARE(panel.content()->title()->text(), u"#42 Add the <b>widget</b> cache"_s);
    }

    // The first load answers late; a newer one has been shown by then and stays.
    void aLateOldReplyDoesNotReplaceANewerOne()
    {
        Setup s = make();
        // Call 1 is held back by 1.5 while call 2 answers at once, so the replies arrive in the
        // opposite order to the requests.
        s.gh->reply(u"pr-view"_s, view({{u"title"_s, u"Old"_s}}), 0, {}, 1.5, 1);
        s.gh->reply(u"pr-view"_s, view({{u"title"_s, u"New"_s}}), 0, {}, 0, 2);
        PullRequestPanel panel(*s.store, s.id());
        // Waits until gh has counted the first call. If the second load started earlier, the calls
        // could change places and "New" would go to the older load.
        QTRY_COMPARE_WITH_TIMEOUT(s.gh->views(), 1, EventWait::defaultTimeoutMs);
        QSignalSpy finished(&panel, &PullRequestPanel::loadFinished);
        panel.load();
        QVERIFY(finished.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(panel.pr()->title, u"New"_s);
        // The second signal belongs to the old reply. loadFinished is also emitted for a load
        // whose result is dropped, so the comparisons after it are made when the old title has had
        // its chance.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, EventWait::defaultTimeoutMs);
        QCOMPARE(panel.pr()->title, u"New"_s);
        QCOMPARE(panel.content()->title()->text(), u"#42 New"_s);
    }

    // Only a user's choice writes the setting; a stored word the picker does not offer
    // selects nothing.
    void thePickerWritesOnlyAUsersChoice()
    {
        Setup s = make();
        s.gh->reply(u"pr-view"_s, view({{u"isDraft"_s, false}}));
        // Stored before the panel is built, so the picker meets the unknown word when it first
        // fills itself.
        UserDefaults::standard().setValue(MergeMethod::settingKey(), u"admin"_s);
        PullRequestPanel panel(*s.store, s.id());
        QVERIFY(loaded(panel));
        QComboBox* picker = panel.content()->mergePicker();
        QCOMPARE(picker->currentIndex(), -1);
        // Showing the panel must not replace the unknown word with a default.
        QCOMPARE(UserDefaults::standard().stringValue(MergeMethod::settingKey()), u"admin"_s);
        QStringList labels;
        for (int i = 0; i < picker->count(); ++i)
            labels << picker->itemText(i);
        QCOMPARE(labels, (QStringList{u"Squash"_s, u"Merge commit"_s, u"Rebase"_s}));

        // setCurrentIndex() emits currentIndexChanged but not activated, the signal for a user's
        // choice, so the stored word must stay as it is.
        picker->setCurrentIndex(1);
        QCOMPARE(UserDefaults::standard().stringValue(MergeMethod::settingKey()), u"admin"_s);
        picker->setFocus();
        // A key press counts as the user's choice: the selection moves from index 1 to 2, and
        // "rebase" is written.
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(picker->currentIndex(), 2);
        QCOMPARE(UserDefaults::standard().stringValue(MergeMethod::settingKey()), u"rebase"_s);

        // Set elsewhere (another panel): followed here.
        UserDefaults::standard().setValue(MergeMethod::settingKey(), u"squash"_s);
        // Compared without waiting, so the picker has to follow the setting as soon as it is
        // written.
        QCOMPARE(picker->currentIndex(), 0);
        UserDefaults::standard().remove(MergeMethod::settingKey());
        // With nothing stored, squash is the default method.
        QCOMPARE(MergeMethod::current(), u"squash"_s);
    }
};

// The moc output for the Q_OBJECT class above is included after the class, because no header
// declares it.
QM_TEST(PullRequestPanelTest)
#include "panel.moc"
