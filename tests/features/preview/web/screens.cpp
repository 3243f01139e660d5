/*
 * Brings the inspector's Run and Preview tabs into their main states and grabs a picture of each.
 * In runTab the script, process, log and address are put into the store by hand, while previewTab
 * loads a real page from AppServer and then two files from the workspace folder. Every round of
 * the appearance loop builds its own AppStore and InspectorView, so nothing shown in the dark
 * round is left over in the light one. The checks establish that each state was reached and could
 * be grabbed; they do not judge the drawing.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "StoreFixture.h"

#include "core/shell/StreamingProcess.h"
#include "features/preview/FilePreview.h"
#include "features/preview/PreviewPanel.h"
#include "features/run/RunPanel.h"
#include "features/preview/PreviewWebView.h"
#include "features/inspector/InspectorView.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/webview/BrowserView.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A development server's page on loopback.
class AppServer : public QTcpServer {
public:
    AppServer()
    {
        // The server lives on the test's own thread and answers only while events are processed
        // there. A wait that blocks the thread would leave the page loading.
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body =
                        "<!DOCTYPE html><title>Shop</title><body style='font:15px sans-serif;margin:24px'>"
                        "<h1 style='color:#0a84ff'>Shop</h1><p>Three products in stock.</p>"
                        "<button>Add to cart</button></body>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes after the queued bytes are written; abort() would drop them.
                    socket->disconnectFromHost();
                });
                // Accepted sockets are children of the server and would otherwise stay until it is
                // destroyed.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; serverPort() tells which.
        listen(QHostAddress::LocalHost);
    }
};

// The widget is grabbed even when no folder is set, so painting is exercised in every run. A
// failed QVERIFY here marks the test as failed but returns from this helper only; the caller goes
// on. The folder has to exist already, since QImage::save does not create it.
void save(QWidget& widget, const QString& name)
{
    const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    const QImage shot = widget.grab().toImage();
    QVERIFY(!shot.isNull());
    if (!out.isEmpty())
        QVERIFY(shot.save(QDir(out).filePath(name)));
}

} // namespace

// Draws the Run and Preview tabs in both appearances; with QUILLMERE_SCREENSHOTS set, the
// pictures are saved there for a person to look at.
class ScreensTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    Repo r;
    Workspace w;

private slots:
    // The folder is a member shared by the tests, while the files, repo and workspace are set
    // afresh before each one. This also undoes the script and actions that runTab puts into the
    // repo.
    void init()
    {
        StoreFixture::reset();
        r = StoreFixture::repo(u"shop"_s);
        w = StoreFixture::workspace(r, u"w"_s, 1);
        w.path = dir.path();
        StoreFixture::writeFile(dir.filePath(u"package.json"_s), "{}");
        StoreFixture::writeFile(dir.filePath(u"pnpm-lock.yaml"_s), "");
        // Headings, bold text, a fenced block and a list, so that one picture shows how each is
        // drawn.
        StoreFixture::writeFile(dir.filePath(u"README.md"_s),
                                "# Shop\n\nA small shop for **three** products.\n\n## Running\n\n"
                                "```sh\npnpm run dev\n```\n\n- Cart\n- Checkout\n");
        StoreFixture::writeFile(dir.filePath(u"server.ts"_s),
                                "import { serve } from './http';\n\n// The shop's server.\n"
                                "export const port = Number(process.env.PORT ?? 3000);\n"
                                "serve({ port }, (request) => new Response('ok'));\n");
    }

    void runTab()
    {
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            // The dark round leaves its script in this member. Without clearing it before
            // writeState, the light round's setup picture would already have a script.
            r.runScript = QString();
            StoreFixture::writeState({r}, {w});
            AppStore store;
            InspectorView inspector(store, w.id, InspectorTab::run);
            inspector.resize(440, 360);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            // An exposed window may still have layout and painting to finish, so events run a
            // little longer before the grab.
            QTest::qWait(100);
            save(inspector, u"run-%1-setup.png"_s.arg(mode.rawValue()));

            r.runScript = u"pnpm run dev"_s;
            r.extraActions = u"Tests: pnpm test\nLint: pnpm lint"_s;
            // The store is already built here, so the change goes through it; writing the state
            // again would come too late.
            store.updateRepo(r);
            // The process is not started here. The store is merely given one, and the output and
            // address it would have produced are supplied below.
            auto process = std::make_shared<StreamingProcess>(u"/bin/true"_s, QStringList(), dir.path(), Environment());
            store.setRunProcess(w.id, process);
            store.setRunLog(w.id, u"$ pnpm run dev\n"_s);
            // Lines are appended one at a time, each with its line break, so the empty strings
            // become blank lines in the log.
            for (const QString& line : {u"> shop@0.1.0 dev"_s, u"> vite --port 3000"_s, QString(),
                                        u"  VITE v5.0.0  ready in 312 ms"_s, QString(),
                                        u"  ➜  Local:   http://localhost:3000/"_s,
                                        u"  ➜  press h + enter to show help, and a line long enough to wrap at this width"_s})
                store.appendRunLog(w.id, line + u'\n');
            store.setRunURL(w.id, QUrl(u"http://localhost:3000/"_s));
            inspector.setTab(InspectorTab::run);
            QTest::qWait(100);
            save(inspector, u"run-%1-running.png"_s.arg(mode.rawValue()));
            // Taken out while the store and the view still exist, so neither is torn down with a
            // process set.
            store.setRunProcess(w.id, nullptr);
        }
        // The appearance belongs to the application and not to a window, so it is put back for
        // whatever runs next.
        AppearanceMode(AppearanceMode::dark).apply();
    }

    void previewTab()
    {
        AppServer server;
        StoreFixture::writeState({r}, {w});
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            AppStore store;
            InspectorView inspector(store, w.id, InspectorTab::preview);
            inspector.resize(440, 420);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            EventWait::pump(100);
            save(inspector, u"preview-%1-empty.png"_s.arg(mode.rawValue()));

            // Set after the empty picture is taken. With nothing loaded, the panel adopts the
            // address at once, so the web view can be checked without a wait.
            store.setRunURL(w.id, QUrl(u"http://127.0.0.1:%1/"_s.arg(server.serverPort())));
            auto* panel = qobject_cast<PreviewPanel*>(inspector.panel());
            QVERIFY(panel && panel->webView());
            QVERIFY(EventWait::until(
                [&] { return panel->webView()->browser()->loadState() == BrowserView::LoadState::loaded; }, EventWait::defaultTimeoutMs));
            // A loaded page is not necessarily a painted one; the extra time lets the engine
            // deliver its picture.
            EventWait::pump(500);
            save(inspector, u"preview-%1-page.png"_s.arg(mode.rawValue()));

            // The page picture has to come first, because choosing a file removes the web view.
            // The panel itself stays, so the pointer taken above remains usable.
            for (const QString& file : {u"README.md"_s, u"server.ts"_s}) {
                inspector.previewPath(file);
                auto* preview = qobject_cast<FilePreview*>(panel->filePreview());
                QVERIFY(preview);
                // The rendering is empty until the file has been worked through; a grab before
                // that would miss the content.
                QVERIFY(EventWait::until([&] { return preview->rendering().has_value(); },
                                         EventWait::defaultTimeoutMs));
                EventWait::pump(100);
                // The suffix keeps the two names apart: README.md ends in -md.png, server.ts in
                // -ts.png.
                save(inspector, u"preview-%1-%2.png"_s.arg(mode.rawValue(), QFileInfo(file).suffix()));
            }
        }
        AppearanceMode(AppearanceMode::dark).apply();
    }
};

QM_TEST(ScreensTest)
#include "screens.moc"
