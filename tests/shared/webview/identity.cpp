#include "TestRegistry.h"

#include "RedOnScreen.h"

#include "EventWait.h"
#include "shared/websnippet/WebSnippet.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

// The engine draws through OpenGL. Its first view must not make the window that holds it
// change surface type: Qt would destroy and re-create the native window, which blanks it,
// gives it a new id and drops its maximised state and place.
class WindowIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void firstWebViewKeepsTheWindow()
    {
        QWidget window;
        window.setStyleSheet(u"background: white"_s);
        auto* layout = new QVBoxLayout(&window);
        window.resize(640, 400);
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WId id = window.winId();
        QWindow* const handle = window.windowHandle();
        const Qt::WindowStates states = handle->windowStates();
        QCOMPARE(handle->surfaceType(), QSurface::RasterSurface);

        const auto kind = WebSnippetKind::html(u"<div style='background:#ff0000;width:300px;height:100px'></div>"_s);
        auto* snippet = new WebSnippet(kind, false);
        snippet->setMinimumHeight(200);
        bool reported = false;
        connect(snippet, &WebSnippet::heightReported, snippet, [&] { reported = true; });
        layout->addWidget(snippet);
        QVERIFY(EventWait::until([&] { return reported; }, EventWait::defaultTimeoutMs));

        QCOMPARE(window.winId(), id);
        QCOMPARE(window.windowHandle(), handle);
        QCOMPARE(handle->surfaceType(), QSurface::RasterSurface);
        QCOMPARE(handle->windowStates(), states);
        QVERIFY(states.testFlag(Qt::WindowMaximized));
        // And the page reaches the screen inside it.
        QVERIFY(EventWait::until([&] { return redOnScreen(window) > 300 * 100 * 9 / 10; },
                                 EventWait::defaultTimeoutMs));
        // Hidden with its holder and shown again, it comes back over the same place.
        snippet->hide();
        snippet->show();
        QVERIFY(EventWait::until([&] { return redOnScreen(window) > 300 * 100 * 9 / 10; },
                                 EventWait::defaultTimeoutMs));
        QCOMPARE(window.winId(), id);
    }
};

QM_TEST(WindowIdentityTest)
#include "identity.moc"
