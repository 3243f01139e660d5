#include "TestRegistry.h"

#include "WorkspaceFixture.h"

#include "features/inspector/InspectorView.h"
#include "features/window/MainWindow.h"
#include "features/workspace/WorkspaceHeader.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "features/workspace/WorkspaceView.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void settle()
{
    QTest::qWait(150);
    QCoreApplication::processEvents();
}

// The first row from `from` down, in column `x`, painted in `colour`; -1 when none is.
int firstRowIn(const QImage& image, int x, int from, int to, const QColor& colour)
{
    for (int y = std::max(0, from); y < std::min(to, image.height()); ++y)
        if (image.pixelColor(x, y).rgb() == colour.rgb())
            return y;
    return -1;
}

} // namespace

// The window's chrome across details: the menus' row keeps its height and has no rule of
// its own, and the chat's header and the inspector's tab bar end on one line.
class ChromeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GitFixture::configureHome(); }
    void cleanup() { AppearanceMode(AppearanceMode::dark).apply(); }

    void linesUp_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("minimum light") << QSize(1, 1) << false;
        QTest::newRow("1360x860 light") << QSize(1360, 860) << false;
        QTest::newRow("1440x900 dark") << QSize(1440, 900) << true;
    }
    void linesUp()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        WorkspaceFixture::Setup s = WorkspaceFixture::make();
        AppStore store;
        store.setDiffStat(s.workspace.id, {10, 3});
        MainWindow window(store);
        for (const QString& title : {u"File"_s, u"Edit"_s, u"View"_s})
            window.menuBar()->addMenu(title)->addAction(u"Close"_s);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QVERIFY(!qobject_cast<WorkspaceView*>(window.detail()));
        QWidget* menuRow = window.menuWidget();
        const int welcomeRow = menuRow->height();
        auto titlesAt = [&window] {
            QMenuBar* bar = window.menuBar();
            return bar->mapTo(&window, bar->actionGeometry(bar->actions().value(0)).center()).y();
        };
        const int welcomeTitles = titlesAt();

        store.select(s.workspace.id);
        QTRY_VERIFY(qobject_cast<WorkspaceView*>(window.detail()));
        auto* view = qobject_cast<WorkspaceView*>(window.detail());
        settle();
        // The menu titles stay where they were when a detail brings its tool bar.
        QCOMPARE(menuRow->height(), welcomeRow);
        QCOMPARE(titlesAt(), welcomeTitles);

        const QImage shot = window.grab().toImage();
        // No rule under the menus alone: the row's last line is the window's colour up to
        // where the tool bar begins.
        const QColor canvas = Theme::canvas.resolve(&window);
        const int lastRow = menuRow->height() - 1;
        const QMenuBar* bar = window.menuBar();
        const int emptyAt = bar->mapTo(&window, QPoint(bar->width() - 3, 0)).x();
        QCOMPARE(shot.pixelColor(emptyAt, lastRow).name(), canvas.name());

        // At the minimum width the inspector waits to be asked for; it then makes its room.
        if (!view->inspectorOnScreen()) {
            view->workspaceToolbar()->inspectorAction()->trigger();
            settle();
        }
        QVERIFY(view->inspectorOnScreen());
        const QImage withInspector = window.grab().toImage();
        const QColor rule = Theme::border.resolve(&window);
        WorkspaceHeader* header = view->header();
        InspectorView* inspector = view->inspector();
        const QPoint headerAt = header->mapTo(&window, QPoint(4, 0));
        const QPoint inspectorAt = inspector->mapTo(&window, QPoint(4, 0));
        QCOMPARE(headerAt.y(), inspectorAt.y());
        const int headerRule = firstRowIn(withInspector, headerAt.x(), headerAt.y(), headerAt.y() + 80, rule);
        const int inspectorRule = firstRowIn(withInspector, inspectorAt.x(), inspectorAt.y(), inspectorAt.y() + 80, rule);
        QVERIFY2(headerRule > 0 && inspectorRule > 0, qPrintable(u"%1 %2"_s.arg(headerRule).arg(inspectorRule)));
        QCOMPARE(headerRule, inspectorRule);
    }
};

QM_TEST(ChromeTest)
#include "chrome.moc"
