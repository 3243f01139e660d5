/*
 * Drives the real workspaces settings pane through its child widgets and checks it against the
 * process-wide UserDefaults, which is the state every test here shares. Data runs both ways: a
 * value written to UserDefaults has to appear in the pane, and a key press or click in the pane
 * has to end up in UserDefaults. Settings are forgotten before each test and each data row, so a
 * test stores what it needs before it builds the pane. Folder choices go through a scripted picker
 * whose answer is queued before the click.
 */
#include "TestRegistry.h"

#include "ScriptedFolderPicker.h"
#include "SettingsFixture.h"
#include "core/agents/AgentSettings.h"
#include "features/settings/WorkspacesSettings.h"
#include "shared/components/ElidedLabel.h"
#include "shared/theme/AppearanceMode.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct FolderRow {
    QString folder;
    bool reset;
    // Lets QCOMPARE check path and Reset button as one value, so a right path beside a wrong
    // button still fails.
    bool operator==(const FolderRow&) const = default;
};

// Reads the row as the user would see it. isVisibleTo asks whether the button would show once the
// pane does, so the result does not depend on the pane's window being on screen.
FolderRow shownRow(WorkspacesSettings& pane)
{
    return {pane.findChild<ElidedLabel*>(u"workspaceFolder"_s)->text(),
            pane.findChild<QPushButton*>(u"resetFolder"_s)->isVisibleTo(&pane)};
}

QString builtIn() { return QDir::homePath() + u"/Quillmere/workspaces"_s; }

} // namespace

namespace QTest {
// QCOMPARE finds this specialization when a comparison fails and frees the returned text with
// delete[], hence qstrdup. A row of "/old" with its button prints as "/old [Reset]".
template <>
char* toString(const FolderRow& row)
{
    return qstrdup(qPrintable(row.folder + (row.reset ? u" [Reset]"_s : QString())));
}
} // namespace QTest

class WorkspacesSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }
    // Runs before every data row too. The "choose" row needs this: it stores nothing and expects
    // the built-in folder, which a folder left by an earlier row would replace.
    void init() { forgetSettings(); }

    void firstStart()
    {
        WorkspacesSettings pane;
        pane.show();
        auto* access = pane.findChild<QComboBox*>(u"accessMode"_s);
        QCOMPARE(access->currentText(), u"Full access"_s);
        QCOMPARE(access->itemText(0), u"Edits only"_s);
        QCOMPARE(pane.findChild<QLabel*>(u"accessExplanation"_s)->text(),
                 u"The agent edits files and runs any command (installs, tests, builds) without asking."_s);
        QCOMPARE(shownRow(pane), (FolderRow{builtIn(), false}));
        // Full access is shown as a fallback: opening the pane must not turn the default into a
        // stored choice.
        QVERIFY(!UserDefaults::standard().contains(u"accessMode"_s));
    }

    // The composer's access menu writes the same key: the pane follows it at once, and
    // the user's choice here is what the next turn reads.
    void accessFollowsAndStores()
    {
        WorkspacesSettings pane;
        pane.show();
        auto* access = pane.findChild<QComboBox*>(u"accessMode"_s);
        auto* explanation = pane.findChild<QLabel*>(u"accessExplanation"_s);

        // Written after the pane exists and compared with no wait in between, so the pane has to
        // update within the setValue call.
        UserDefaults::standard().setValue(u"accessMode"_s, u"edits"_s);
        QCOMPARE(access->currentText(), u"Edits only"_s);
        QCOMPARE(explanation->text(), WorkspacesSettings::explanation(AccessMode::edits));
        QVERIFY(explanation->text().startsWith(u"The agent edits files in this workspace."_s));

        access->setFocus();
        // Edits only is the current entry at index 0, so one step down selects Full access, and
        // that selection alone must store "full".
        QTest::keyClick(access, Qt::Key_Down);
        // A second object opened on the same file shows that the choice is there for other
        // readers, beyond the shared instance the pane used.
        UserDefaults reader(UserDefaults::standard().filePath());
        QCOMPARE(reader.stringValue(u"accessMode"_s), u"full"_s);
        QCOMPARE(AgentSettings::from(reader).access, AccessMode::full);
        QCOMPARE(explanation->text(), WorkspacesSettings::explanation(AccessMode::full));
    }

    void folderRow_data()
    {
        QTest::addColumn<QString>("stored");                  // before the click; empty: nothing
        QTest::addColumn<QString>("button");                  // "chooseFolder" or "resetFolder"
        QTest::addColumn<std::optional<QString>>("answer");   // what the picker answers
        QTest::addColumn<QString>("after");                   // the stored value afterwards
        QTest::addColumn<bool>("resetShown");

        const QString chosen = u"/srv/work trees/a very long folder name that the row cuts in the middle"_s;
        QTest::newRow("choose") << QString() << u"chooseFolder"_s << std::optional(chosen) << chosen << true;
        QTest::newRow("choose another") << u"/old"_s << u"chooseFolder"_s << std::optional(u"/new"_s) << u"/new"_s
                                        << true;
        // An empty optional is a cancelled picker: "/old" stays stored and Reset stays visible.
        QTest::newRow("cancel") << u"/old"_s << u"chooseFolder"_s << std::optional<QString>() << u"/old"_s << true;
        // Reset removes the stored folder, so the value reads back empty, the row returns to the
        // built-in path and the button hides.
        QTest::newRow("reset") << u"/old"_s << u"resetFolder"_s << std::optional<QString>() << QString() << false;
    }
    void folderRow()
    {
        QFETCH(QString, stored);
        QFETCH(QString, button);
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, after);
        QFETCH(bool, resetShown);
        // An empty column means the key is absent, which is a different state from an empty string
        // stored under it.
        if (!stored.isEmpty())
            UserDefaults::standard().setValue(u"workspacesRoot"_s, stored);

        ScriptedFolderPicker picker;
        picker.answers << answer;
        WorkspacesSettings pane;
        pane.resize(560, 400);
        pane.show();
        // The state before the click follows from the stored value alone: nothing gives the
        // built-in path without Reset, "/old" gives "/old" with it.
        QCOMPARE(shownRow(pane), (FolderRow{stored.isEmpty() ? builtIn() : stored, !stored.isEmpty()}));

        QTest::mouseClick(pane.findChild<QPushButton*>(button), Qt::LeftButton);
        // Polls, because the picker's answer may arrive after mouseClick has returned.
        QTRY_COMPARE(UserDefaults::standard().stringValue(u"workspacesRoot"_s), after);
        QCOMPARE(shownRow(pane), (FolderRow{after.isEmpty() ? builtIn() : after, resetShown}));
        if (button == u"chooseFolder"_s) {
            QCOMPARE(picker.requests.size(), 1);
            QVERIFY(picker.requests.first().request.canCreateFolders);
            QCOMPARE(picker.requests.first().parent.data(), &pane);
        }
        // A long folder is cut in the middle, keeping both ends.
        auto* label = pane.findChild<ElidedLabel*>(u"workspaceFolder"_s);
        // Whether the text is cut depends on the font's width at 560 pixels, so the ends are
        // checked only when it is.
        if (after.startsWith(u"/srv"_s) && label->isElided())
            QVERIFY(label->displayedText().startsWith(u"/srv"_s) && label->displayedText().endsWith(u"middle"_s));
    }
};

QM_TEST(WorkspacesSettingsTest)
#include "workspaces.moc"
