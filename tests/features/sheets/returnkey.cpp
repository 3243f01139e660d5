/*
 * Checks one keyboard rule across three sheets: Return on Cancel closes without acting, and Return
 * in the first field runs the sheet's action. Each data row opens one sheet, fills it until its
 * action is enabled, moves the focus if needed and sends a single Return. A signal spy counts the
 * action requests at once; after the sheet is gone the store and the disk show whether work was
 * done.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetFixture.h"

#include "features/sheets/CloneSheet.h"
#include "features/sheets/NewWorkspaceSheet.h"
#include "features/sheets/RepoSettingsSheet.h"
#include "shared/theme/AppearanceMode.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Return presses the button that has the focus; the sheet's action is the default only
// while the focus is elsewhere. Each sheet opens ready to act, so that a Return that
// reached the action would do its work.
class SheetReturnKeyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }
    void cleanup() { UserDefaults::standard().remove(u"workspacesRoot"_s); }

    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("onCancel");
        // Three sheets with two focus positions each make six rows; the names are built with
        // printf-style formatting, hence qPrintable.
        for (const QString& sheet : {u"new workspace"_s, u"clone"_s, u"repo settings"_s}) {
            QTest::addRow("%s, Cancel focused", qPrintable(sheet)) << sheet << true;
            QTest::addRow("%s, in its first field", qPrintable(sheet)) << sheet << false;
        }
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, onCancel);
        RepoFixture::Setup s = RepoFixture::make();
        Repo repo = s.repo;
        repo.runScript = u"npm run dev"_s;
        // Must come before the store is built. It gives the store one repository, the base for the
        // counts at the end.
        StoreFixture::writeState({repo}, {});
        const QString cloneTarget = QDir::homePath() + u"/Quillmere/repos/origin"_s;
        // Cleared for each row, or the folder from a row that did clone would make the Cancel row
        // look as if it had cloned.
        QDir(cloneTarget).removeRecursively();
        AppStore store;

        // The shared base type lets the key presses below be the same for all sheets; the typed
        // pointers serve only to fill the fields.
        QPointer<SheetDialog> dialog;
        if (sheet == u"new workspace"_s) {
            auto* made = new NewWorkspaceSheet(store, repo);
            dialog = made;
            made->present();
            QTRY_VERIFY_WITH_TIMEOUT(made->branchesLoaded(), EventWait::defaultTimeoutMs);
            made->setName(u"keys"_s);
        } else if (sheet == u"clone"_s) {
            auto* made = new CloneSheet(store);
            dialog = made;
            made->present();
            made->addressField()->setText(u"file://"_s + s.path(u"origin.git"_s));
        } else {
            auto* made = new RepoSettingsSheet(store, repo);
            dialog = made;
            made->present();
            QTRY_VERIFY_WITH_TIMEOUT(made->branchesLoaded(), EventWait::defaultTimeoutMs);
            // Differs from the stored "npm run dev", so the final comparison can tell a save from
            // a cancel.
            made->runScriptField()->setText(u"make run"_s);
        }
        QVERIFY(dialog->actionButton()->isEnabled());
        // Asks the dialog for its own focus child, which it keeps even when its window is not the
        // active one.
        QWidget* field = dialog->focusWidget();
        QVERIFY(field && field != dialog->cancelButton() && field != dialog->actionButton());
        // Attached after the fields are filled, so it counts only what the Return causes.
        QSignalSpy action(dialog.data(), &SheetDialog::actionRequested);

        if (onCancel) {
            // Shift+Tab from the first field: the buttons are first in the focus chain, and
            // Repo Settings' script editors keep a forward Tab.
            for (int i = 0; i < 10 && dialog->focusWidget() != dialog->cancelButton(); ++i)
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            // The walk stops after ten steps at the latest; if Cancel was not reached, this fails
            // instead of looping forever.
            QCOMPARE(dialog->focusWidget(), dialog->cancelButton());
        }
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        QCOMPARE(action.size(), onCancel ? 0 : 1);
        // Both paths end with the sheet deleting itself, and the clone and workspace cases get the
        // longer limit because git has to run first.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, EventWait::defaultTimeoutMs);
        QCOMPARE(RepoFixture::lastError(store), QString());

        const bool acted = !onCancel;
        if (sheet == u"new workspace"_s) {
            QCOMPARE(store.workspaces().size(), acted ? 1 : 0);
        } else if (sheet == u"clone"_s) {
            // One repository was there from the start, so a clone makes two and a cancel leaves
            // one.
            QCOMPARE(store.repos().size(), acted ? 2 : 1);
            QCOMPARE(QFileInfo::exists(cloneTarget), acted);
        } else {
            // value(0) yields a default Repo for an empty list, so a lost entry fails the
            // comparison rather than the access.
            QCOMPARE(store.repos().value(0).runScript, acted ? u"make run"_s : u"npm run dev"_s);
        }
    }
};

QM_TEST(SheetReturnKeyTest)
#include "returnkey.moc"
