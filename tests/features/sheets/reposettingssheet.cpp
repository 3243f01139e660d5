/*
 * Tests that the repository settings sheet edits a copy and hands it to the store only on Save. A
 * repository is written to the saved state first, then an AppStore is built that reads it, then
 * the sheet gets its own copy. Cancelling must leave the store's entry equal to the original,
 * while saving must replace it in memory and on disk. A last test checks the HTML made for the
 * footers, which needs no sheet at all.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetFixture.h"

#include "features/sheets/RepoSettingsSheet.h"
#include "shared/theme/AppearanceMode.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class RepoSettingsSheetTest : public QObject {
    Q_OBJECT

    static Repo registered(const RepoFixture::Setup& s)
    {
        Repo repo = s.repo;
        repo.defaultBranch = u"trunk"_s;
        repo.runScript = u"npm run dev"_s;
        repo.setupScript = u"npm install"_s;
        // The store must be constructed after this call, as it takes its repositories from the
        // saved state. The returned value is what the unchanged entry is later compared with.
        StoreFixture::writeState({repo}, {});
        return repo;
    }

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    void cancelChangesNothing()
    {
        RepoFixture::Setup s = RepoFixture::make();
        const Repo repo = registered(s);
        AppStore store;
        QPointer<RepoSettingsSheet> sheet = new RepoSettingsSheet(store, repo);
        sheet->present();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->branchesLoaded(), EventWait::defaultTimeoutMs);
        // "trunk" is only the recorded default, not a local branch; it is listed first all the
        // same.
        QCOMPARE(sheet->branches(), (QStringList{u"trunk"_s, u"main"_s}));
        QCOMPARE(sheet->basePicker()->currentText(), u"trunk"_s);
        sheet->runScriptField()->clear();
        sheet->basePicker()->setCurrentText(u"main"_s);
        // The picker has changed the sheet's copy at this point, so the comparison with the store
        // after Escape is a real test of discarding it.
        QCOMPARE(sheet->repo().defaultBranch, u"main"_s);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        QCOMPARE(store.repos(), QList<Repo>{repo});
    }

    // Save writes the copy back whole, exactly as typed: an emptied run script included.
    void saveWritesTheCopy()
    {
        RepoFixture::Setup s = RepoFixture::make();
        const Repo repo = registered(s);
        AppStore store;
        QPointer<RepoSettingsSheet> sheet = new RepoSettingsSheet(store, repo);
        sheet->present();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->branchesLoaded(), EventWait::defaultTimeoutMs);
        sheet->basePicker()->setCurrentText(u"main"_s);
        sheet->runScriptField()->clear();
        // The second line has blanks around its name and at its end; they must survive saving,
        // since the text is stored as typed.
        sheet->extraActionsEditor()->setPlainText(u"Tests: npm test\n  Lint : npm run lint  "_s);
        QTest::keyClicks(sheet->archiveScriptField(), u"docker compose down"_s);
        sheet->setupScriptEditor()->setPlainText(u"cp \"$QUILLMERE_ROOT_PATH/.env\" .\n"_s);
        sheet->actionButton()->click();
        QTRY_VERIFY(!sheet);

        // Starting from the original means that fields the test did not touch are compared too, so
        // a lost value would show.
        Repo expected = repo;
        expected.defaultBranch = u"main"_s;
        // QString treats null and empty as equal, so it does not matter which of them the cleared
        // field delivers.
        expected.runScript = QString();
        expected.extraActions = u"Tests: npm test\n  Lint : npm run lint  "_s;
        expected.archiveScript = u"docker compose down"_s;
        expected.setupScript = u"cp \"$QUILLMERE_ROOT_PATH/.env\" .\n"_s;
        QCOMPARE(store.repos(), QList<Repo>{expected});
        // Two lines give two actions: the loose blanks around "Lint" do not stop that line from
        // being parsed.
        QCOMPARE(store.repos().first().runActions().size(), 2);
        // Written to state.json too: a fresh store reads the same.
        AppStore reread;
        QCOMPARE(reread.repos(), QList<Repo>{expected});
    }

    // Paired backticks become a code element, and HTML characters are escaped inside and outside
    // it. The last backtick has no partner and stays as it is.
    void footersEscapeAndSetCode()
    {
        const QString html = RepoSettingsSheet::footerHtml(u"Run `a <b> & c` then <i>x</i> `odd"_s);
        // The tag is matched without its closing bracket, which leaves room for attributes.
        QVERIFY2(html.startsWith(u"Run <code"_s), qPrintable(html));
        QVERIFY(html.contains(u">a &lt;b&gt; &amp; c</code> then &lt;i&gt;x&lt;/i&gt; `odd"_s));
    }
};

QM_TEST(RepoSettingsSheetTest)
#include "reposettingssheet.moc"
