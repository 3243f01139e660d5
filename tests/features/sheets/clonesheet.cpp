/*
 * Tests the clone sheet from typed address to finished repository, with a local bare repository as
 * the source so that no network is needed. The first test checks which input enables the action
 * button; the second types an address, presses Return and follows the sheet until it deletes
 * itself. By then the store must hold the repository and the folder must exist under the home
 * folder. That target folder outlives a test, so it is removed before cloning.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "SheetFixture.h"

#include "features/sheets/CloneSheet.h"
#include "shared/text/Text.h"
#include "shared/theme/AppearanceMode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class CloneSheetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        GitFixture::configureHome();
    }

    void blanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // empty: Clone stays disabled
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces and tabs") << u" \t  "_s << QString();
        QTest::newRow("padded") << u"  \thttps://example.com/o/r.git \t"_s << u"https://example.com/o/r.git"_s;
        // Trimming takes spaces and tabs but not line breaks, so a lone "\n" counts as an address
        // and enables the button.
        QTest::newRow("line break kept") << u"\n"_s << u"\n"_s;
    }
    void blanks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        AppStore store;
        QPointer<CloneSheet> sheet = new CloneSheet(store);
        sheet->addressField()->setText(typed);
        // The same expectation is put to the trimming function and to the button, so the two
        // cannot drift apart unnoticed.
        QCOMPARE(Text::trimField(typed), address);
        QCOMPARE(sheet->actionButton()->isEnabled(), !address.isEmpty());
        delete sheet;
    }

    // A local bare repository, typed with spaces around it, lands in ~/Quillmere/repos and
    // in the store; the sheet shows its progress and closes when the store has answered.
    void clonesIntoTheReposFolder()
    {
        RepoFixture::Setup s = RepoFixture::make({}, false);
        const QString target = QDir::homePath() + u"/Quillmere/repos/origin"_s;
        // A folder left at the target by another test would get in the way of the clone and could
        // satisfy the existence check below.
        QDir(target).removeRecursively();
        AppStore store;
        QPointer<CloneSheet> sheet = new CloneSheet(store);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->addressField()->placeholderText(), u"https://github.com/owner/repo.git"_s);
        // Tab is no character in a field but a step to the next control (the blanks test
        // has the tabs a paste brings).
        QTest::keyClicks(sheet->addressField(), u"  file://"_s + s.path(u"origin.git"_s) + u"  "_s);
        QTest::keyClick(sheet->addressField(), Qt::Key_Return);
        // No event loop runs between the key press and these checks, so the sheet must enter its
        // cloning state, and block a second start, inside the key handler.
        QVERIFY(sheet->isCloning());
        QVERIFY(!sheet->actionButton()->isEnabled());
        bool progressShown = false;
        for (QLabel* label : sheet->findChildren<QLabel*>())
            progressShown |= label->text() == u"Cloning…"_s && label->isVisible();
        QVERIFY(progressShown);
        // The sheet deletes itself when done, which turns the QPointer null; from here on only the
        // store may be used.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(RepoFixture::lastError(store), QString());
        QCOMPARE(store.repos().size(), 1);
        QCOMPARE(store.repos().first().name, u"origin"_s);
        // Canonical paths resolve symbolic links, so two spellings of one folder compare equal.
        // Both would be empty for a missing folder, which the next check rules out.
        QCOMPARE(QFileInfo(store.repos().first().path).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
        QVERIFY(QFileInfo::exists(target + u"/README.md"_s) || QFileInfo::exists(target + u"/.git"_s));
        UserDefaults::standard().remove(u"workspacesRoot"_s);
    }
};

QM_TEST(CloneSheetTest)
#include "clonesheet.moc"
