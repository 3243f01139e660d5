/*
 * Checks the project settings sheet: archiving, saving name and description, deleting behind a
 * typed confirmation, and its look in both appearances. The sheet sends its changes to a fake
 * cloud service through one client, while a signed-in CloudStore lists the projects through a
 * client of its own. After an action the tests compare the arguments that reached the fake, then
 * the sheet, the store's list and the app's selection. init() builds that chain of objects anew
 * for every test and cleanup() takes it down, so a sheet must be gone by the time its test ends.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "SheetCloud.h"

#include "core/appstore/AppStore.h"
#include "features/cloud/sheets/ProjectSettingsSheet.h"
#include "platform/UserDefaults.h"
#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudStore.h"
#include "shared/cloud/InMemorySecretStore.h"
#include "shared/cloud/Keychain.h"
#include "shared/components/AlertBox.h"
#include "shared/components/ErrorCard.h"
#include "shared/theme/AppearanceMode.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Awaits the task and then raises the flag, so that plain code can wait for a coroutine by
// polling. A QCoro task starts running at once, which is why the caller may drop the one returned
// here. The flag must live until the task ends.
QCoro::Task<> finish(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// Makes a project by hand, so a test can give the sheet a status or a missing description that the
// store's own record does not have.
CloudProject record(const QString& id, const QString& name, std::optional<QString> description,
                    std::optional<QString> status)
{
    CloudProject p;
    p.id = id;
    p.name = name;
    p.description = std::move(description);
    p.status = std::move(status);
    return p;
}

} // namespace

class ProjectSettingsSheetTest : public QObject {
    Q_OBJECT

    SheetCloud m_cloud;
    QTemporaryDir m_folder;
    InMemorySecretStore m_secrets;
    // The order of these members follows their dependencies: the auth uses the defaults, the
    // client uses the auth, and the store uses both auth and client.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<CloudAuth> m_auth;
    std::unique_ptr<MCPClient> m_storeClient;
    std::unique_ptr<CloudStore> m_store;
    std::unique_ptr<AppStore> m_app;
    // Counts the runs of init() to give each one a settings file of its own.
    int m_run = 0;

    // Does not wait for a signal, since the sheet gets its record at construction and can be read
    // at once. It refers to the store and the app, so it has to be deleted before cleanup() resets
    // them.
    ProjectSettingsSheet* open(const CloudProject& project)
    {
        auto* sheet = new ProjectSettingsSheet(*m_cloud.client, *m_store, *m_app, project);
        sheet->present();
        return sheet;
    }

    // Loads the project list again and runs the event loop until that is done. Needed after a test
    // changes the fake's model directly, because the store keeps its earlier copy.
    void reloadStore()
    {
        bool done = false;
        finish(m_store->loadProjects(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, EventWait::defaultTimeoutMs);
    }

    // The ids in the store's order, for comparing the whole list in one step.
    QStringList storedIDs() const
    {
        QStringList ids;
        for (const CloudProject& p : m_store->projects())
            ids.append(p.id);
        return ids;
    }

    // Waits until the sheet has a visible AlertBox among its children and returns it, or null
    // after the timeout, so callers check the pointer before use. The box belongs to the sheet.
    AlertBox* deleteQuestion(QWidget* sheet)
    {
        AlertBox* alert = nullptr;
        if (!QTest::qWaitFor([&] { return (alert = sheet->findChild<AlertBox*>()) && alert->isVisible(); },
                             EventWait::defaultTimeoutMs))
            return nullptr;
        return alert;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_cloud.start());
        // Has to precede the first init(), which puts a token in the Keychain. Only the pointer is
        // handed over, so it is taken back in cleanupTestCase() while the member still exists.
        Keychain::install(&m_secrets);
    }
    void cleanupTestCase() { Keychain::install(nullptr); }

    // A signed-in store over the fake, with the list loaded; the app shows project p1.
    void init()
    {
        m_cloud.reset();
        // The number makes a new file for each test and each data row, defaults-1.conf,
        // defaults-2.conf and so on, so no setting carries over from the run before.
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(u"defaults-%1.conf"_s.arg(++m_run)));
        // The expiry and the token are stored under names derived from the service's origin,
        // before CloudAuth is built, so that the store starts out signed in.
        m_defaults->setValue(CloudAuth::storedName(u"cloudTokenExpiry"_s, CloudConfig::origin()), 4'000'000'000.0);
        Keychain::set(u"token-1"_s, CloudAuth::storedName(u"access_token"_s, CloudConfig::origin()));
        m_auth = std::make_unique<CloudAuth>(*m_defaults);
        m_storeClient = std::make_unique<MCPClient>(*m_auth);
        m_store = std::make_unique<CloudStore>(*m_auth, *m_storeClient);
        QVERIFY(m_store->signedIn());
        reloadStore();
        // Pins the starting list that later tests rely on: p1 comes first and is the one they
        // change or delete.
        QCOMPARE(storedIDs(), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
        m_app = std::make_unique<AppStore>();
        m_app->setCloudSelection(u"p1"_s);
    }
    void cleanup()
    {
        // Takes the objects down in the reverse of the order they were built, so none outlives
        // something it refers to.
        m_app.reset();
        m_store.reset();
        m_storeClient.reset();
        m_auth.reset();
        m_defaults.reset();
    }

    // Only the exact "archived" counts; the button sends the opposite as a Boolean and then
    // follows the store's reloaded record.
    void archiving_data()
    {
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("after");
        QTest::newRow("archived") << std::optional<QString>(u"archived"_s) << u"Unarchive"_s << false << u"Archive"_s;
        // The capital letter makes this an unknown status, so the project counts as not archived
        // and the button offers to archive it.
        QTest::newRow("Archived") << std::optional<QString>(u"Archived"_s) << u"Archive"_s << true << u"Unarchive"_s;
        QTest::newRow("active") << std::optional<QString>(u"active"_s) << u"Archive"_s << true << u"Unarchive"_s;
        QTest::newRow("no status") << std::optional<QString>() << u"Archive"_s << true << u"Unarchive"_s;
    }
    void archiving()
    {
        QFETCH(std::optional<QString>, status);
        QFETCH(QString, label);
        QFETCH(bool, sent);
        QFETCH(QString, after);
        // Puts the fake in the state the button is meant to leave. For the row "archived", sent is
        // false, so the project starts out archived.
        m_cloud.fake.model().projects.first().archived = !sent;
        reloadStore();
        // The record is made by hand to carry the row's exact status, which the fake's Boolean
        // cannot express.
        QPointer<ProjectSettingsSheet> sheet = open(record(u"p1"_s, u"Demo"_s, u"A small site"_s, status));
        QCOMPARE(sheet->archiveButton()->text(), label);
        QSignalSpy settled(sheet.data(), &ProjectSettingsSheet::settled);
        sheet->archiveButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QJsonObject expected;
        expected.insert(u"project_id"_s, u"p1"_s);
        expected.insert(u"archived"_s, sent);
        // One call with these two members: archiving does not send the name or the description
        // along.
        QCOMPARE(m_cloud.calls(u"update_project"_s), QList<QJsonObject>{expected});
        QCOMPARE(sheet->status(), sent ? u"Archived."_s : u"Restored."_s);
        // Archiving leaves the sheet open, whereas a successful Save closes it.
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->archiveButton()->text(), after);
        delete sheet;
    }

    // The fields start from the record; Save sends them as typed and closes.
    void saveSendsAsTyped()
    {
        QPointer<ProjectSettingsSheet> sheet = open(record(u"p1"_s, u"Demo"_s, std::nullopt, u"active"_s));
        QCOMPARE(sheet->nameField()->text(), u"Demo"_s);
        QCOMPARE(sheet->descriptionField()->toPlainText(), QString());
        QCOMPARE(sheet->titleLabel()->text(), u"Project settings"_s);
        // A name of blanks disables Save, but the spaces around a real name are kept in what is
        // sent.
        sheet->nameField()->setText(u" \t"_s);
        QVERIFY(!sheet->actionButton()->isEnabled());
        sheet->nameField()->setText(u"  Demo 2 "_s);
        QVERIFY(sheet->actionButton()->isEnabled());
        // Return in the name field acts as a press of Save.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QJsonObject expected;
        expected.insert(u"project_id"_s, u"p1"_s);
        expected.insert(u"name"_s, u"  Demo 2 "_s);
        // A record without a description starts with an empty field and is sent as an empty
        // string; the member is not left out.
        expected.insert(u"description"_s, QString());
        QCOMPARE(m_cloud.calls(u"update_project"_s), QList<QJsonObject>{expected});
        // The store's own list has the new name by the time the sheet is gone.
        QCOMPARE(m_store->projects().first().name, u"  Demo 2 "_s);
    }

    // A failed Save keeps the sheet open with the service's reason.
    void failedSaveStaysOpen()
    {
        m_cloud.fake.setToolResult(u"update_project"_s, SheetCloud::failure(u"That name is taken."_s));
        QPointer<ProjectSettingsSheet> sheet = open(m_store->projects().first());
        QCOMPARE(sheet->descriptionField()->toPlainText(), u"A small site"_s);
        QSignalSpy settled(sheet.data(), &ProjectSettingsSheet::settled);
        sheet->actionButton()->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        // The signal alone does not show that the sheet survived; the QPointer is checked before
        // it is used.
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->status(), u"That name is taken."_s);
        QVERIFY(sheet->errorCard()->isVisible());
        QCOMPARE(sheet->errorCard()->heading(), u"Couldn't change the project."_s);
        // Escape still closes the sheet after a failure, so this test does not delete it.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
    }

    // The question's field starts empty with the name as placeholder; Cancel sends nothing,
    // a refusal shows the service's text, the right name deletes and closes.
    void deleting()
    {
        QPointer<ProjectSettingsSheet> sheet = open(m_store->projects().first());
        sheet->deleteButton()->click();
        AlertBox* alert = deleteQuestion(sheet);
        QVERIFY(alert);
        QCOMPARE(alert->text(), u"Delete Demo permanently?"_s);
        QCOMPARE(alert->buttonAt(0)->text(), u"Delete"_s);
        QCOMPARE(alert->buttonAt(1)->text(), u"Cancel"_s);
        // The field is found by its object name, which therefore has to stay "confirmName".
        auto* field = alert->findChild<QLineEdit*>(u"confirmName"_s);
        QVERIFY(field);
        QCOMPARE(field->text(), QString());
        QCOMPARE(field->placeholderText(), u"Demo"_s);
        QCOMPARE(field->size(), QSize(260, 24));
        QVERIFY(field->isVisible());
        alert->buttonAt(1)->click();
        // The cancelled question must be gone before Delete is pressed again, or deleteQuestion()
        // could find the old box.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->findChild<AlertBox*>(), EventWait::defaultTimeoutMs);
        // Gives a request sent by mistake time to arrive before the count is compared with 0.
        QTest::qWait(200);
        QCOMPARE(m_cloud.callCount(u"delete_project"_s), 0);

        // Created after the cancelled round, so the signal waited for belongs to the refused
        // deletion.
        QSignalSpy settled(sheet.data(), &ProjectSettingsSheet::settled);
        sheet->deleteButton()->click();
        alert = deleteQuestion(sheet);
        QVERIFY(alert);
        // Differs from "Demo" only in its first letter's case, which is enough for a refusal: the
        // comparison is exact.
        alert->findChild<QLineEdit*>(u"confirmName"_s)->setText(u"demo"_s);
        alert->buttonAt(0)->click();
        QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
        QCOMPARE(sheet->status(), u"The name does not match the project's name."_s);
        // A refusal leaves the selection and the list of three projects as they were.
        QCOMPARE(m_app->cloudSelection(), u"p1"_s);
        QCOMPARE(storedIDs().size(), 3);

        sheet->deleteButton()->click();
        alert = deleteQuestion(sheet);
        QVERIFY(alert);
        alert->findChild<QLineEdit*>(u"confirmName"_s)->setText(u"Demo"_s);
        alert->buttonAt(0)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        QCOMPARE(m_cloud.calls(u"delete_project"_s).last().value(u"confirm_name"_s), u"Demo"_s);
        // The app was showing p1, so deleting that project has to clear the selection as well as
        // shorten the list.
        QVERIFY(!m_app->cloudSelection());
        QCOMPARE(storedIDs(), (QStringList{u"p2"_s, u"p3"_s}));
    }

    // The sheet over the store's record, after an archive, in both appearances.
    void screenshots()
    {
        // Dark comes first, so the light appearance is the one left in force when the test ends.
        for (const bool dark : {true, false}) {
            // Applied before the sheet is built, so the widgets are created in the right
            // appearance.
            AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
            QPointer<ProjectSettingsSheet> sheet = open(m_store->projects().first());
            QSignalSpy settled(sheet.data(), &ProjectSettingsSheet::settled);
            // Archiving first puts a status message in the picture, and the wait makes sure it is
            // there.
            sheet->archiveButton()->click();
            QVERIFY(settled.wait(EventWait::defaultTimeoutMs));
            // The window must be on screen before it is grabbed; the short wait after it leaves
            // time to finish painting.
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            QTest::qWait(150);
            QVERIFY(sheet->grab().save(screenshotFolder() + u"/cloud-project-settings"_s +
                                       (dark ? u"-dark.png"_s : u"-light.png"_s)));
            sheet->deleteButton()->click();
            AlertBox* question = deleteQuestion(sheet);
            QVERIFY(question);
            QTest::qWait(150);
            QVERIFY(question->grab().save(screenshotFolder() + u"/cloud-delete-project"_s +
                                          (dark ? u"-dark.png"_s : u"-light.png"_s)));
            // Button 1 is Cancel, so the project survives for the second round.
            question->buttonAt(1)->click();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->findChild<AlertBox*>(), EventWait::defaultTimeoutMs);
            delete sheet;
            // Undoes the archiving in the fake and then in the store. Without this, the second
            // round would start from an archived project and its click would restore it, giving a
            // different picture.
            m_cloud.fake.model().projects.first().archived = false;
            reloadStore();
        }
    }
};

QM_TEST(ProjectSettingsSheetTest)
#include "projectsettingssheet.moc"
