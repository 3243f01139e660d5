#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeGh.h"
#include "RecordingLauncher.h"
#include "RepoFixture.h"
#include "ScriptedFolderPicker.h"
#include "Screenshots.h"
#include "TurnFixture.h"

#include "app/QuillmereApp.h"
#include "features/changes/ChangesView.h"
#include "features/changes/DiffTextView.h"
#include "features/chat/ChatView.h"
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"
#include "features/inspector/InspectorView.h"
#include "features/palette/CommandPalette.h"
#include "features/sheets/NewWorkspaceSheet.h"
#include "features/window/MainWindow.h"
#include "features/window/PaletteOverlay.h"
#include "features/window/Sidebar.h"
#include "features/window/WorkspaceRow.h"
#include "features/welcome/WelcomeView.h"
#include "features/workspace/CommitMessageEdit.h"
#include "features/workspace/CommitSheet.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ControlColors.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QWidget* focus() { return QApplication::focusWidget(); }

// What the focus is, for a failure message.
QString describe(const QWidget* w)
{
    if (!w)
        return u"nothing"_s;
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += u" "_s + w->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        name += u" \""_s + button->text() + u'"';
    return name;
}

// Pixels of the focus ring's colour along the edges of `rect` (the band 4 pixels wide
// inside it) in a picture of its window.
int ringPixels(const QImage& shot, const QRect& rect, const QColor& ring)
{
    int count = 0;
    const QRect inner = rect.adjusted(4, 4, -4, -4);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (inner.contains(x, y) || !shot.rect().contains(x, y))
                continue;
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) <= 24)
                ++count;
        }
    }
    return count;
}

} // namespace

// The main road without a pointer: every step by keys sent to whatever has the focus, and
// the focus in view and ringed at each stop, with a picture of each for a person to see.
class KeyboardRoadTest : public QObject {
    Q_OBJECT

    MainWindow* m_window = nullptr;
    int m_shot = 0;

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = focus() ? focus() : static_cast<QWidget*>(m_window);
        QTest::keyClick(target, key, modifiers);
    }
    void type(const QString& text) { QTest::keyClicks(focus(), text); }

    // Tabs until `wanted` holds the focus, at most `limit` times.
    bool tabTo(const std::function<bool(QWidget*)>& wanted, int limit = 40, bool back = false)
    {
        for (int i = 0; i < limit; ++i) {
            if (focus() && wanted(focus()))
                return true;
            press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return focus() && wanted(focus());
    }

    // The focus widget's ring shows in a picture of its window, and the picture is kept.
    void seen(const QString& step, QWidget* ringed = nullptr)
    {
        QWidget* w = ringed ? ringed : focus();
        QVERIFY2(w, qPrintable(step + u": no focus"_s));
        QWidget* top = w->window();
        QTest::qWait(30);
        const QImage shot = top->grab().toImage();
        shot.save(QDir(screenshotFolder()).filePath(u"keyboard-%1-%2.png"_s.arg(++m_shot, 2, 10, QChar(u'0')).arg(step)));
        const QRect at(w->mapTo(top, QPoint(0, 0)), w->size());
        QVERIFY2(top->rect().intersects(at), qPrintable(step + u": the focus is off screen"_s));
        const QColor ring = ControlColors::focusRing(Appearance::schemeOf(w));
        const int pixels = ringPixels(shot, at & top->rect(), ring);
        QVERIFY2(pixels >= std::min(at.width(), at.height()),
                 qPrintable(step + u": no ring on "_s + describe(w) + u" ("_s + QString::number(pixels) + u")"_s));
    }

    // A window manager gives the window back its focus when a sheet or an alert over it
    // closes; the offscreen platform has none.
    void windowManagerActivates()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

private slots:
    void initTestCase()
    {
        GitFixture::configureHome();
        AppearanceMode(AppearanceMode::dark).apply();
    }

    void mainRoadByKeys()
    {
        const RepoFixture::Setup setup = RepoFixture::make({}, false);
        // The fake gh first on the login path; the rest serves git and the agent.
        FakeGh gh{FakeGhOptions().withoutGit().thenSearch(u"/usr/bin:/bin"_s).withEnvironment(Environment{
            {u"HOME"_s, QDir::homePath()},
            {u"ANTHROPIC_API_KEY"_s, u"made-up"_s},
        })};
        QTemporaryDir agentDir;
        const TurnFixture::Agent agent(agentDir.path());
        agent.steps({u"write notes.txt written by the agent"_s,
                     u"replay "_s + TurnFixture::fixture(u"agents/claude/turn-tools.stdout"_s)});
        ScriptedFolderPicker picker;

        QuillmereApp app;
        AppStore& store = app.store();
        MainWindow& window = app.window();
        m_window = &window;
        window.resize(MainWindow::kDefaultSize);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(qobject_cast<WelcomeView*>(window.detail()));

        // Add a repository: Ctrl+O, and the chooser answers with it.
        picker.answers = {setup.repoPath};
        press(Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(store.selection().has_value(), EventWait::defaultTimeoutMs);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        const QUuid first = *store.selection();

        // A new workspace from the sheet: it opens at the name; Tab walks it in reading order.
        press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(window.findChild<NewWorkspaceSheet*>());
        QPointer<NewWorkspaceSheet> sheet = window.findChild<NewWorkspaceSheet*>();
        QTRY_VERIFY(sheet->isVisible() && qobject_cast<QLineEdit*>(focus()));
        QLineEdit* name = qobject_cast<QLineEdit*>(focus());
        QStringList order;
        for (int i = 0; i < 8 && (order.isEmpty() || focus() != name); ++i) {
            order.append(describe(focus()));
            press(Qt::Key_Tab);
        }
        const QString walked = order.join(u" → "_s);
        QVERIFY2(walked.contains(u"QComboBox base → QPushButton \"Cancel\" → QPushButton \"Create\" → "_s
                                 u"QPushButton segment Branch \"Branch\" → QComboBox agent"_s),
                 qPrintable(walked));
        QVERIFY(tabTo([](QWidget* w) { return qobject_cast<QPushButton*>(w) && static_cast<QPushButton*>(w)->isCheckable(); }));
        seen(u"sheet-segments"_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tabTo([&](QWidget* w) { return w == name; }));
        type(u"road"_s);
        seen(u"sheet-name"_s);
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(store.selection() && *store.selection() != first, EventWait::defaultTimeoutMs);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail())
                    && qobject_cast<WorkspaceView*>(window.detail())->workspaceId() == *store.selection());
        const Workspace workspace = *store.workspace(*store.selection());
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        QTRY_VERIFY(!sheet);
        windowManagerActivates();

        // Type and send: the message box has the focus.
        ComposerEditor* editor = view->chatPane()->composer()->editor();
        QTRY_COMPARE(focus(), static_cast<QWidget*>(editor));
        type(u"Write some notes"_s);
        QCOMPARE(view->chatPane()->composer()->draft(), u"Write some notes"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!store.transcript(workspace.id).isEmpty(), EventWait::defaultTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 1 && !store.isRunning(workspace.id), EventWait::defaultTimeoutMs);
        QTRY_VERIFY(QFile::exists(workspace.path + u"/notes.txt"_s));

        // Walk the sidebar with the arrows: the focus stays there while the rows change.
        press(Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(focus(), static_cast<QWidget*>(window.sidebar()));
        // The newer row may sit either side of the first one.
        Qt::Key toFirst = Qt::Key_Down;
        press(toFirst);
        if (store.selection() == workspace.id) {
            toFirst = Qt::Key_Up;
            press(toFirst);
        }
        QTRY_VERIFY(store.selection() == first);
        QTest::qWait(100);
        QCOMPARE(focus(), static_cast<QWidget*>(window.sidebar()));
        seen(u"sidebar"_s, window.sidebar()->row(first));
        if (QTest::currentTestFailed())
            return;
        press(toFirst == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down);
        QTRY_VERIFY(store.selection() == workspace.id);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail())
                    && qobject_cast<WorkspaceView*>(window.detail())->workspaceId() == workspace.id);
        view = qobject_cast<WorkspaceView*>(window.detail());
        QCOMPARE(focus(), static_cast<QWidget*>(window.sidebar()));

        // Read the diff: the changes, F6 into the inspector, the file list, then the diff.
        press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(view->inspector() && view->inspector()->isVisible());
        auto* changes = view->inspector()->findChild<ChangesView*>();
        QVERIFY(changes);
        QTRY_VERIFY_WITH_TIMEOUT(changes->fileList()->model() && changes->fileList()->model()->rowCount() > 0,
                                 EventWait::defaultTimeoutMs);
        QVERIFY(tabTo([&](QWidget* w) { return w == changes->fileList(); }));
        seen(u"changes-list"_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tabTo([&](QWidget* w) { return w == changes->diffView(); }));
        press(Qt::Key_PageDown);
        seen(u"diff"_s);
        if (QTest::currentTestFailed())
            return;

        // Revert the message: Tab reaches its revert button, which the focus draws; Space,
        // then Return on the alert's Revert.
        const auto isRevert = [](QWidget* w) {
            return w->toolTip() == u"Revert the workspace to before this message"_s;
        };
        QVERIFY(tabTo(isRevert, 80));
        seen(u"revert"_s);
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Space);
        QTRY_VERIFY(view->chatPane()->revertBox() && view->chatPane()->revertBox()->isVisible());
        // The alert opens on Cancel; Tab to Revert.
        QTRY_VERIFY(qobject_cast<QPushButton*>(focus()));
        QVERIFY(tabTo([](QWidget* w) { return w->objectName() == u"revert"_s; }, 6));
        seen(u"revert-alert"_s);
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(workspace.path + u"/notes.txt"_s), EventWait::defaultTimeoutMs);
        QTRY_VERIFY(store.transcript(workspace.id).isEmpty());
        QTRY_VERIFY(!view->chatPane()->revertBox());
        windowManagerActivates();

        // Again, so that there is something to commit: the reverted message is back in the box.
        QTRY_COMPARE(view->chatPane()->composer()->draft(), u"Write some notes"_s);
        QVERIFY(tabTo([&](QWidget* w) { return w == view->chatPane()->composer()->editor(); }, 80));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(agent.calls() == 2 && !store.isRunning(workspace.id), EventWait::defaultTimeoutMs);
        QTRY_VERIFY(QFile::exists(workspace.path + u"/notes.txt"_s));

        // Commit and push from the tool bar's button, reached by Tab.
        const auto toolButton = [](const QString& text) {
            return [text](QWidget* w) {
                const auto* button = qobject_cast<QToolButton*>(w);
                return button && button->text() == text;
            };
        };
        QVERIFY(tabTo(toolButton(u"Commit && Push"_s), 80));
        seen(u"commit-button"_s);
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Space);
        QTRY_VERIFY(view->commitSheet() && view->commitSheet()->isVisible());
        QTRY_COMPARE(focus(), static_cast<QWidget*>(view->commitSheet()->messageEdit()));
        type(u"Add notes"_s);
        QVERIFY(view->commitSheet()->pushSwitch()->isChecked());
        QVERIFY(tabTo([&](QWidget* w) { return w == view->commitSheet()->actionButton(); }));
        seen(u"commit-sheet"_s);
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Return);
        const QString origin = setup.path(u"origin.git"_s);
        QTRY_VERIFY_WITH_TIMEOUT(GitFixture::run(origin, {u"rev-parse"_s, u"--verify"_s, u"refs/heads/"_s + workspace.branch})
                                         .status == 0,
                                 EventWait::defaultTimeoutMs);
        QCOMPARE(GitFixture::must(origin, {u"log"_s, u"-1"_s, u"--format=%s"_s, u"refs/heads/"_s + workspace.branch}),
                 u"Add notes"_s);
        QTRY_VERIFY(!view->commitSheet());
        windowManagerActivates();

        // Create the pull request the same way; the fake gh answers with its address.
        const QString address = u"https://github.com/acme/widgets/pull/7"_s;
        gh.reply(u"pr-create"_s, (address + u"\n"_s).toUtf8());
        RecordingLauncher launcher;
        QVERIFY(tabTo(toolButton(u"Create PR"_s), 80));
        seen(u"create-pr"_s);
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(store.workspace(workspace.id)->prURL == std::optional<QString>(address),
                                 EventWait::defaultTimeoutMs);
        QVERIFY(!gh.calls().isEmpty());
        QCOMPARE(gh.calls().constLast().mid(0, 2), (QStringList{u"pr"_s, u"create"_s}));
    }
};

QM_TEST(KeyboardRoadTest)
#include "keyboardroad.moc"
