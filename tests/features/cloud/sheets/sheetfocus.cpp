/*
 * Sends key presses to a sheet's window instead of to a chosen widget, and checks where they end
 * up. Each test makes its own account on a shared service, presents a sheet, types, and then looks
 * at the field's text, the focus or whether the sheet still exists. Sheets delete themselves on
 * closing, so a QPointer that turned null means closed. A sheet must be presented before anything
 * is typed, because it has no window handle until its native window exists.
 */
#include "TestRegistry.h"

#include "CloudFixture.h"
#include "EventWait.h"

#include "core/appstore/AppStore.h"
#include "features/cloud/sheets/CheckpointsSheet.h"
#include "features/cloud/sheets/CloudAgentSheet.h"
#include "features/cloud/sheets/CommentsSheet.h"
#include "features/cloud/sheets/EnvVarsSheet.h"
#include "features/cloud/sheets/FileHistorySheet.h"
#include "features/cloud/sheets/NewCloudProjectSheet.h"
#include "features/cloud/sheets/SearchSheet.h"
#include "features/cloud/sheets/ToolOutputSheet.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;
using CloudFixture::Account;

namespace {

// Reads either kind of text field the sheets use. Another widget type, or null, gives an empty
// string, so a comparison with the typed text fails instead of passing unnoticed.
QString textOf(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return plain->toPlainText();
    return {};
}

// Keys as the window system delivers them: to whatever has the window's focus.
void typeIntoWindow(QWidget* sheet, const QString& text)
{
    QWindow* window = sheet->windowHandle();
    // A failed QVERIFY leaves only this helper. The calling test is marked as failed but carries
    // on with its next line.
    QVERIFY(window);
    // toLatin1() gives 0 for a character outside Latin-1, so the texts passed in have to stay
    // within that range.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

// A sheet is typed into the moment it appears: the keys reach its first text field, and a
// space never presses the button that QDialog would otherwise have focused.
class SheetFocusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CloudFixture::service(); }
    void init() { CloudFixture::service().reset(); }

    void typingGoesIntoTheFirstField_data()
    {
        // The column repeats the row name and selects the branch in the test. A value that no
        // branch names ends up in the last one, the file history sheet, so a new row needs a
        // branch of its own.
        QTest::addColumn<QString>("sheet");
        QTest::newRow("new project") << u"new project"_s;
        QTest::newRow("search") << u"search"_s;
        QTest::newRow("agent") << u"agent"_s;
        QTest::newRow("checkpoints") << u"checkpoints"_s;
        QTest::newRow("variables") << u"variables"_s;
        QTest::newRow("comments") << u"comments"_s;
        QTest::newRow("file history") << u"file history"_s;
    }
    void typingGoesIntoTheFirstField()
    {
        QFETCH(QString, sheet);
        AppStore store;
        Account account;
        QPointer<SheetDialog> dialog;
        QWidget* field = nullptr;
        if (sheet == u"new project"_s) {
            auto* s = new NewCloudProjectSheet(store, account.cloud);
            dialog = s, field = s->nameField();
        } else if (sheet == u"search"_s) {
            auto* s = new SearchSheet(account.client, u"p1"_s, [](QString) {});
            dialog = s, field = s->queryField();
        } else if (sheet == u"agent"_s) {
            auto* s = new CloudAgentSheet(account.client, u"p1"_s, [] {});
            dialog = s, field = s->messageField();
        } else if (sheet == u"checkpoints"_s) {
            auto* s = new CheckpointsSheet(account.client, u"p1"_s, [] {});
            dialog = s, field = s->nameField();
        } else if (sheet == u"variables"_s) {
            auto* s = new EnvVarsSheet(account.client, u"p1"_s);
            dialog = s, field = s->keyField();
        } else if (sheet == u"comments"_s) {
            auto* s = new CommentsSheet(account.client, u"p1"_s, u"app.js"_s);
            dialog = s, field = s->lineField();
        } else {
            auto* s = new FileHistorySheet(account.client, u"p1"_s, u"app.js"_s, [](QString) {});
            dialog = s, field = s->versionField();
        }
        // Makes a close visible to the QPointer: if a key closed the sheet, the pointer would turn
        // null and the check at the end would fail.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->present();
        // Checked without waiting, as the focus has to be in place by the time present() returns;
        // keys typed at once would otherwise be lost.
        QCOMPARE(dialog->focusWidget(), field);
        // The text contains a space on purpose of the check: on a focused button that key would be
        // a press, and it would be missing from the field.
        typeIntoWindow(dialog, u"My site"_s);
        QCOMPARE(textOf(field), u"My site"_s);
        // Leaves time for a close or a deferred delete that a key may have set off.
        QTest::qWait(50);
        QVERIFY(dialog && dialog->isVisible());
        delete dialog;
    }

    // The name typed at once, then Return: one project, and the sheet closes.
    void returnCreatesTheProjectOnce()
    {
        AppStore store;
        Account account;
        QPointer<NewCloudProjectSheet> sheet = new NewCloudProjectSheet(store, account.cloud);
        sheet->present();
        typeIntoWindow(sheet, u"My site"_s);
        QTest::keyClick(sheet->windowHandle(), Qt::Key_Return);
        // The sheet has to be gone before the calls are counted, so that a second request made
        // while closing would be included.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, EventWait::defaultTimeoutMs);
        qsizetype made = 0;
        // The service records calls to every tool, so they are filtered by name. Counting them,
        // instead of looking for one, catches a Return handled twice, say by the field and by the
        // default button.
        for (const auto& [name, arguments] : CloudFixture::service().model().calls) {
            if (name == u"create_project"_s) {
                ++made;
                QCOMPARE(arguments.value(u"name"_s).toString(), u"My site"_s);
            }
        }
        QCOMPARE(made, 1);
        QCOMPARE(account.cloud.projects().last().name, u"My site"_s);
    }

    // After a run, well or not, the keys go on into the instruction where it ends: a space
    // typed then neither closes the sheet nor reaches the window behind it.
    void theInstructionTakesTheKeysAfterARun_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("done") << false;
        QTest::newRow("failed") << true;
    }
    void theInstructionTakesTheKeysAfterARun()
    {
        QFETCH(bool, fails);
        if (fails) {
            QJsonObject item{{u"type"_s, u"text"_s}, {u"text"_s, u"Out of credits."_s}};
            // Replaces the agent's reply for the "failed" row only; the "done" row runs on the
            // service's own answer.
            CloudFixture::service().setToolResult(
                u"run_agent"_s, QJsonObject{{u"content"_s, QJsonArray{item}}, {u"isError"_s, true}});
        }
        Account account;
        QPointer<CloudAgentSheet> sheet = new CloudAgentSheet(account.client, u"p1"_s, [] {});
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->present();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        typeIntoWindow(sheet, u"Add a footer"_s);
        QTest::keyClick(sheet->windowHandle(), Qt::Key_Return);
        // A failed run sets a result as well, so the same condition ends the wait for both rows.
        // The run must also be over, since the keys below are about the time after it.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->result().has_value() && !sheet->isRunning(), EventWait::defaultTimeoutMs);
        // Key by key, as a closed sheet takes its window with it.
        for (QChar c : u" and a header"_s) {
            // Tested before each key, because asking a deleted sheet for its window would crash.
            // The first key is the space, the one that would press a button left with the focus.
            QVERIFY2(sheet && sheet->isVisible(), "the sheet closed");
            QTest::keyClick(sheet->windowHandle(), c.toLatin1());
        }
        // Shows that the caret is at the end: at the start, the same keys would give " and a
        // headerAdd a footer".
        QCOMPARE(sheet->messageField()->toPlainText(), u"Add a footer and a header"_s);
        QTest::qWait(50);
        QVERIFY(sheet && sheet->isVisible());
        delete sheet;
    }

    // Without a text field the sheet keeps the focus itself: a space presses nothing,
    // Escape still closes it.
    void aSheetWithoutFieldsIgnoresASpace()
    {
        Account account;
        QPointer<ToolOutputSheet> sheet = new ToolOutputSheet(account.client, u"Output"_s, ToolCall{});
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->present();
        // The cast gives both sides the same pointer type, which QCOMPARE needs to compare them.
        QCOMPARE(sheet->focusWidget(), static_cast<QWidget*>(sheet.data()));
        QTest::keyClick(sheet->windowHandle(), Qt::Key_Space);
        QTest::qWait(50);
        QVERIFY(sheet && sheet->isVisible());
        QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
    }
};

QM_TEST(SheetFocusTest)
#include "sheetfocus.moc"
