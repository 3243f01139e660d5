/*
 * Loads a page from a small HTTP server on the local machine and follows the view's state from
 * loading to loaded, then closes the server and expects the next load to fail. Server and view
 * share the test's thread, so the server answers while the waits run the event loop.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "shared/webview/BrowserView.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A page server on loopback: answers every request with one small page.
class PageServer : public QTcpServer {
public:
    PageServer()
    {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<!DOCTYPE html><title>Preview page</title><p>hello</p>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closing this way still sends the bytes that are waiting to be written.
                    socket->disconnectFromHost();
                });
                // The socket is the sender of this signal, so it is deleted later and not inside
                // its own handler.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one, which the test reads from
        // serverPort().
        listen(QHostAddress::LocalHost);
    }
};

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT
private slots:
    void loadsAPageAndReportsItsState()
    {
        PageServer server;
        QVERIFY(server.isListening());
        const QUrl url(u"http://127.0.0.1:%1/index.html"_s.arg(server.serverPort()));

        BrowserView browser;
        // The spy is attached before setUrl so that it also catches the first change, to loading.
        QSignalSpy states(&browser, &BrowserView::loadStateChanged);
        browser.setUrl(url);
        browser.resize(400, 300);
        browser.show();
        EventWait::until([&] { return browser.loadState() == BrowserView::LoadState::loaded; },
                         EventWait::defaultTimeoutMs);
        QCOMPARE(browser.loadState(), BrowserView::LoadState::loaded);
        QVERIFY(states.size() >= 2);
        QCOMPARE(states.first().first().value<BrowserView::LoadState>(), BrowserView::LoadState::loading);
        QCOMPARE(browser.url(), url);
        // The title has a wait of its own, as it need not have arrived when the load state
        // changes.
        EventWait::until([&] { return browser.title() == u"Preview page"_s; }, EventWait::defaultTimeoutMs);
        QCOMPARE(browser.title(), u"Preview page"_s);

        // Nothing listens any more: the load fails, and says so.
        const quint16 port = server.serverPort();
        // The port was read before this, because a closed server reports 0.
        server.close();
        browser.setUrl(QUrl(u"http://127.0.0.1:%1/gone"_s.arg(port)));
        EventWait::until([&] { return browser.loadState() == BrowserView::LoadState::failed; },
                         EventWait::defaultTimeoutMs);
        QCOMPARE(browser.loadState(), BrowserView::LoadState::failed);
        // A failed load is not a missing engine: the view stays usable.
        QVERIFY(!browser.isUnavailable());
    }
};

QM_TEST(BrowserTest)
#include "browser.moc"
