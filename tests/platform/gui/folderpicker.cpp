/*
 * Runs FolderPicker::chooseFolder both with the system's file dialog and with a scripted picker
 * that takes its place. A small coroutine awaits the answer and stores it in the test's variables,
 * so a test can inspect and operate the dialog while the question is still open. Each test
 * function and data row gets a fresh window, and the dialog is looked up among that window's
 * children.
 */
#include "TestRegistry.h"

#include "ScriptedFolderPicker.h"
#include "platform/gui/FolderPicker.h"
#include "platform/gui/SystemFolderPicker.h"

#include <QCoroTask>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The answer is written before the flag, so once done is true the answer is in place. Both
// pointers must stay valid until then. The request is taken by value because the coroutine can
// outlive the caller's expression.
QCoro::Task<void> chooseInto(QWidget* parent, FolderPicker::Request request, std::optional<QString>* out,
                             bool* done)
{
    *out = co_await FolderPicker::chooseFolder(parent, std::move(request));
    *done = true;
}

} // namespace

class FolderPickerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that a test can destroy the window while a question is open; resetting it
    // again in cleanup does no harm.
    std::unique_ptr<QWidget> m_window;

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void systemPickerAsksForAFolder_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("canCreate");
        QTest::newRow("chosen") << true << false;
        QTest::newRow("cancelled") << false << true;
    }
    void systemPickerAsksForAFolder()
    {
        QFETCH(bool, accept);
        QFETCH(bool, canCreate);
        const FolderPicker::Request request{QString(), u"Add Repository"_s,
                                            u"Choose a git repository. Quillmere makes a separate worktree for each workspace."_s,
                                            canCreate};
        // A value that neither outcome gives, so finding none at the end proves that an answer was
        // written.
        std::optional<QString> chosen = u"unset"_s;
        bool done = false;
        auto task = chooseInto(m_window.get(), request, &chosen, &done);

        // QCoro tasks start running when called, so the dialog already exists here without a turn
        // of the event loop.
        auto* dialog = m_window->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!done);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // The request has no title, so the first sentence of its message serves, without the full
        // stop.
        QCOMPARE(dialog->windowTitle(), u"Choose a git repository"_s);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        // In a QFileDialog, ReadOnly is what takes away the making of new folders, hence the
        // negation.
        QCOMPARE(dialog->testOption(QFileDialog::ReadOnly), !canCreate);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), u"Add Repository"_s);

        if (accept) {
            dialog->setDirectory(m_dir.path());
            dialog->selectFile(m_dir.path());
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the cast changes access, not which function runs.
            static_cast<QDialog*>(dialog)->accept(); // the file dialog's own, which checks the choice
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(done);
        QCOMPARE(chosen, accept ? std::optional<QString>(m_dir.path()) : std::nullopt);
        // The dialog does not outlive the question.
        QTRY_VERIFY(!m_window->findChild<QFileDialog*>());
    }

    void titleStaysShort_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("message only") << QString() << u"Pick one."_s << u"Pick one"_s;
        QTest::newRow("a long message: its first sentence")
            << QString() << u"Choose a git repository. Quillmere makes a separate worktree for each workspace."_s
            << u"Choose a git repository"_s;
        QTest::newRow("title only") << u"Workspaces Folder"_s << QString() << u"Workspaces Folder"_s;
        QTest::newRow("both: the title") << u"Workspaces Folder"_s << u"Pick one."_s << u"Workspaces Folder"_s;
    }
    void titleStaysShort()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // A title wins whenever there is one. Otherwise the message is cut at its first sentence,
        // so "Pick one." becomes "Pick one".
        QCOMPARE(SystemFolderPicker::windowTitle({title, QString(), message, false}), expected);
    }

    void closingTheWindowAnswersNone()
    {
        std::optional<QString> chosen = u"unset"_s;
        bool done = false;
        auto task = chooseInto(m_window.get(), FolderPicker::Request{}, &chosen, &done);
        QVERIFY(m_window->findChild<QFileDialog*>());
        // Destroys the dialog along with its parent window, with nobody having accepted or
        // cancelled it. The waiting coroutine must still be resumed, or its caller would wait for
        // good.
        m_window.reset();
        QTRY_VERIFY(done);
        QCOMPARE(chosen, std::nullopt);
    }

    void scriptedPickerAnswersFromItsQueue()
    {
        // Remembered so that the end of the test can show that the scripted picker put back the
        // one it replaced.
        FolderPicker* system = &FolderPicker::shared();
        {
            ScriptedFolderPicker picker;
            QCOMPARE(&FolderPicker::shared(), &picker);
            // One answer for two questions: the first takes it, the second finds the queue empty
            // and gets none.
            picker.answers = {u"/src/app"_s};
            const FolderPicker::Request request{u"Add"_s, u"Add Repository"_s, u"Choose."_s, true};
            std::optional<QString> first, second;
            bool done = false;
            auto one = chooseInto(m_window.get(), request, &first, &done);
            // Checked with no waiting: the scripted picker answers within the call itself.
            QVERIFY(done);
            auto two = chooseInto(nullptr, request, &second, &done);
            QCOMPARE(first, std::optional<QString>(u"/src/app"_s));
            QCOMPARE(second, std::nullopt);
            // The question that got no answer is recorded as well.
            QCOMPARE(picker.requests.size(), 2);
            QCOMPARE(picker.requests.first().parent.data(), m_window.get());
            QCOMPARE(picker.requests.first().request, request);
        }
        QCOMPARE(&FolderPicker::shared(), system);
    }
};

QM_TEST(FolderPickerTest)
#include "folderpicker.moc"
