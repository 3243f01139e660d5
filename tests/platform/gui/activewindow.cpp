#include "TestRegistry.h"

#include "platform/gui/ActiveWindowSync.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

using namespace Qt::StringLiterals;

// The desktop hands the focus back to a window while a popup is open (a folder chooser
// closed with its completion list up): once the popup is gone, that window is active and
// its focus widget has the focus again.
class ActiveWindowTest : public QObject {
    Q_OBJECT

private slots:
    void activationDuringAPopupIsKept()
    {
        ActiveWindowSync::install();
        QWidget window;
        auto* edit = new QTextEdit(&window);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        // Another window takes the focus, then a popup opens over it.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QMenu popup(&other);
        popup.addAction(u"/tmp/project"_s);
        popup.popup(other.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));

        // The desktop gives the first window the focus while the popup is open; the widgets
        // pass that by.
        window.windowHandle()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window.windowHandle());
        QVERIFY(QApplication::activeWindow() != &window);

        popup.close();
        other.hide();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
    }
};

QM_TEST(ActiveWindowTest)
#include "activewindow.moc"
