/*
 * Shows the welcome view once in each appearance and saves a picture of it as a PNG in the
 * screenshot folder. Pixels are not compared: a row fails if the window never gets exposed or the
 * file can't be saved.
 */
#include "TestRegistry.h"

#include "Screenshots.h"
#include "TestIsolation.h"

#include "core/appstore/AppStore.h"
#include "features/welcome/WelcomeView.h"
#include "shared/theme/AppearanceMode.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The welcome view with one agent ready and one not installed, in both appearances.
class WelcomeScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void welcome_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void welcome()
    {
        QFETCH(bool, dark);
        // Applied before the view is built, so its widgets are created under the appearance being
        // pictured.
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        AppStore store;
        store.setAgentStatus(AgentKind::claude, AgentStatus::signedInWith(u"Signed in with your Claude plan"_s));
        store.setAgentStatus(AgentKind::codex, AgentStatus::notInstalled());
        WelcomeView view(store, {}, {});
        view.resize(900, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(100);
        // save() returns false when it can't write the file.
        QVERIFY(view.grab().save(screenshotFolder() + (dark ? u"/welcome-dark.png"_s : u"/welcome-light.png"_s)));
    }
};

QM_TEST(WelcomeScreenshotTest)
#include "screenshot.moc"
