/*
 * Opens the settings window the way the app does, through SettingsWindow::present, and checks it
 * as a whole: keyboard focus, reuse after closing, repainting, lifetime and looks. There is one
 * window at a time, reached again through existing(); closing only hides it, and it is destroyed
 * with the store or account it shows. A test therefore keeps its store alive for as long as it
 * uses the window. Most checks compare pixels grabbed from the window, so the tests begin in dark,
 * and those that switch the appearance set dark again at their end.
 */
#include "TestRegistry.h"

#include "FakeCloudAccount.h"
#include "SettingsFixture.h"
#include "TestIsolation.h"
#include "core/appstore/AppStore.h"
#include "core/shell/LoginEnvironment.h"
#include "features/settings/SettingsWindow.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class SettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        // A folder that does not exist, so no agent program of this machine can turn up in the
        // panes.
        LoginEnvironment::reset(Environment{{u"PATH"_s, u"/nonexistent"_s}});
    }
    void init() { forgetSettings(); }
    // Closing would only hide the window and carry its state into the next test. When it has
    // already gone with its store, existing() is null and the delete does nothing.
    void cleanup() { delete SettingsWindow::existing(); }

    // Round each pane's Tab chain once: every stop looks different while it holds the
    // focus the keyboard moved there, the pane itself is no stop (it would show
    // nothing), and the tab bar rings its current tab in the accent as buttons do.
    void everyTabStopShowsItsFocus_data()
    {
        QTest::addColumn<int>("pane");
        // Four rows for the four tabs that oneWindowReused lists.
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(u"pane %1"_s.arg(i))) << i;
    }

    void everyTabStopShowsItsFocus()
    {
        QFETCH(int, pane);
        AppStore store;
        SettingsWindow* window = SettingsWindow::present(store);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Without an active window QApplication::focusWidget() is null, and the loop below would
        // fail at its first step.
        window->activateWindow();
        QTabBar* bar = window->tabs()->tabBar();
        window->tabs()->setCurrentIndex(pane);
        bar->setFocus(Qt::TabFocusReason);
        // Leaves the tab bar, so the loop starts at the stop after it and meets the bar last. The
        // key goes to the window's handle and travels like a real one, to whichever widget holds
        // the focus.
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);

        const QColor accent = Theme::accent.resolve(window);
        auto accentPixels = [&](const QImage& image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Counts colours near the accent, so the softened edges of a ring are
                    // included. Channels off by 20, 20 and 19 add up to 59 and count; three times
                    // 20 does not.
                    if (qAbs(c.red() - accent.red()) + qAbs(c.green() - accent.green())
                            + qAbs(c.blue() - accent.blue()) < 60)
                        ++count;
                }
            }
            return count;
        };

        // The tab bar comes last, reached by the Tab key like every other stop.
        QWidget* focused = QApplication::focusWidget();
        // The bound turns a chain that never gets back to the bar into a failure instead of an
        // endless loop.
        for (int step = 0; step < 20; ++step) {
            QVERIFY(focused);
            const QString name = QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName();
            QVERIFY2(focused != window->tabs()->currentWidget(), qPrintable(name));
            // In window coordinates, so the same rectangle can be cut from the picture before and
            // the one after the focus moves on.
            const QRect area(focused->mapTo(window, QPoint(0, 0)), focused->size());
            const QImage withFocus = window->grab().toImage().copy(area);
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            // If Tab left the focus where it was, the two pictures would show the same state and
            // prove nothing.
            QVERIFY(next != focused);
            const QImage without = window->grab().toImage().copy(area);
            QVERIFY2(withFocus != without, qPrintable(u"no sign of the focus on "_s + name));
            if (focused == bar) {
                QVERIFY(accentPixels(withFocus) > 0);
                // No accent is left once the focus has gone, so what was counted above came from
                // the ring and not from the look of the current tab.
                QCOMPARE(accentPixels(without), 0);
                return;
            }
            focused = next;
        }
        QFAIL("the Tab chain does not come back to the tab bar");
    }

    void oneWindowReused()
    {
        AppStore store;
        // Holds only if the test before left no window behind.
        QVERIFY(!SettingsWindow::existing());
        SettingsWindow* window = SettingsWindow::present(store);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), u"Settings"_s);
        QCOMPARE(window->size(), QSize(600, 520));
        QVERIFY(window->isWindow());

        QTabWidget* tabs = window->tabs();
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i) {
            labels << tabs->tabText(i);
            QVERIFY(!tabs->tabIcon(i).isNull());
        }
        QCOMPARE(labels, (QStringList{u"Agents"_s, u"Workspaces"_s, u"Appearance"_s, u"Quillmere"_s}));

        // Closing hides it, with its state; the next request shows the same window.
        tabs->setCurrentIndex(2);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(SettingsWindow::existing(), window);
        QCOMPARE(SettingsWindow::present(store), window);
        QVERIFY(window->isVisible());
        QCOMPARE(tabs->currentIndex(), 2);
    }

    // The choice made in the window repaints the window itself, the tab bar and panes
    // included, and stays in effect when it is shown again.
    void choosingLightRepaintsTheWindow()
    {
        AppStore store;
        SettingsWindow* window = SettingsWindow::present(store);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Low in the 600 by 520 window and halfway across, where the appearance pane shows bare
        // background.
        const QPoint emptyArea(300, 480);
        const QColor dark = Theme::canvas.resolve(ColorScheme::dark);
        const QColor light = Theme::canvas.resolve(ColorScheme::light);
        window->tabs()->setCurrentIndex(2);
        QCOMPARE(window->grab().toImage().pixelColor(emptyArea), dark);

        auto* choice = window->findChild<QRadioButton*>(u"light"_s);
        QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(window->grab().toImage().pixelColor(emptyArea), light);
        // Goes through all the tabs, as the panes that were hidden during the click must have
        // changed too.
        for (int i = 0; i < window->tabs()->count(); ++i) {
            window->tabs()->setCurrentIndex(i);
            const QImage image = window->grab().toImage();
            // The margin beside the sections, and the bar beside the tabs.
            for (const QPoint at : {QPoint(8, 300), QPoint(585, 10)})
                QVERIFY2(image.pixelColor(at) == light, qPrintable(window->tabs()->tabText(i)));
        }
        // The cleanup of this class does not restore the appearance.
        AppearanceMode(AppearanceMode::dark).apply();
    }

    // The window goes with the store or account it shows, so none outlives them.
    void goesWithWhatItShows()
    {
        {
            // In a block of its own, so the store is destroyed before the check that follows it.
            AppStore store;
            SettingsWindow::present(store);
            QVERIFY(SettingsWindow::existing());
        }
        QVERIFY(!SettingsWindow::existing());

        AppStore store;
        // This time the store lives on, so the window can only have gone because of the account.
        auto account = std::make_unique<FakeCloudAccount>();
        SettingsWindow::present(store, account.get());
        account.reset();
        QVERIFY(!SettingsWindow::existing());
    }

    // Every pane in both appearances; with QUILLMERE_SCREENSHOTS set the pictures are kept
    // there for a person to look at.
    void gallery()
    {
        // The value kept by TestIsolation comes first, the current environment second. With both
        // empty every picture is still taken and checked, but none is saved.
        QString out = TestIsolation::original("QUILLMERE_SCREENSHOTS");
        if (out.isEmpty())
            out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        AppStore store;
        // Set straight on the store, so the cards have fixed texts to show without any program
        // being probed.
        store.setAgentStatus(AgentKind::claude, AgentStatus{true, true, u"Signed in with your Claude plan"_s});
        store.setAgentStatus(AgentKind::codex, AgentStatus{true, false, u"Not signed in"_s});
        FakeCloudAccount account;
        account.setSignedIn(true);
        account.answers << FakeCloudAccount::Answer{u"**1,250 credits** left\n\n"
                                                    u"- 310 used in the last 30 days\n- Renews on the 1st"_s};
        UserDefaults::standard().setValue(u"workspacesRoot"_s, u"/home/someone/projects/quillmere-worktrees"_s);
        SettingsWindow* window = SettingsWindow::present(store, &account);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            for (int i = 0; i < window->tabs()->count(); ++i) {
                window->tabs()->setCurrentIndex(i);
                // Lets the new pane settle and answers still on their way arrive before the
                // picture is taken.
                QTest::qWait(100);
                // A pane taller than the window is also taken scrolled to its end.
                auto* scroll = qobject_cast<QAbstractScrollArea*>(window->tabs()->currentWidget())->verticalScrollBar();
                // The window is used for both appearances, so a pane would otherwise start where
                // the first round left it.
                scroll->setValue(0);
                for (const QString& part : {QString(), u"-end"_s}) {
                    if (!part.isEmpty()) {
                        // A maximum of zero means the pane fits, and a second picture would be the
                        // same as the first.
                        if (scroll->maximum() == 0)
                            break;
                        scroll->setValue(scroll->maximum());
                        QTest::qWait(50);
                    }
                    const QImage image = window->grab().toImage();
                    QVERIFY(!image.isNull());
                    if (out.isEmpty())
                        continue;
                    QDir().mkpath(out);
                    // Gives names such as settings-agents-dark.png and, for the scrolled part,
                    // settings-agents-dark-end.png, so no picture overwrites another.
                    const QString path = out + u"/settings-"_s + window->tabs()->tabText(i).toLower() + u'-'
                        + mode.rawValue() + part + u".png"_s;
                    QVERIFY(image.save(path));
                    qInfo("screenshot: %s", qPrintable(path));
                }
            }
        }
        AppearanceMode(AppearanceMode::dark).apply();
    }
};

QM_TEST(SettingsWindowTest)
#include "window.moc"
