/*
 * Loads real pages in a PreviewWebView and judges the view largely from outside, by the requests
 * that arrive at a loopback PageServer. Plain pages are counted by path, which shows how often the
 * view loaded. Test pages served from a temporary folder try something in script and send the
 * outcome back as an image request to /report, where the test reads it by key. Server and view
 * share the GUI thread, so every wait has to keep events running. The last test also measures that
 * thread while a large file is being served.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "GapMeter.h"

#include "features/preview/PreviewWebView.h"
#include "shared/webview/BrowserView.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A server on loopback that answers every request with a small page that may not be
// cached, and keeps the path of each request; "/report" requests carry a page's findings.
class PageServer : public QTcpServer {
public:
    // In order of arrival, with repeats, so a reload shows up as a second entry.
    QStringList paths;
    // A second report under the same key replaces the first, so the size counts distinct keys; the
    // tests wait on that size.
    QMap<QString, QString> reports;

    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Looks without consuming: if the headers arrive in two parts, the first stays
                    // in the socket and the next signal sees the whole request.
                    const QByteArray request = socket->peek(socket->bytesAvailable());
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Now the bytes are taken, so that a later signal does not find the same
                    // request again.
                    socket->readAll();
                    // The second word of the request line is the target: "GET /report?k=a&v=b
                    // HTTP/1.1" gives /report?k=a&v=b. The made-up host lets QUrl split it into
                    // path and query.
                    const QUrl url(u"http://x"_s + QString::fromLatin1(request.split(' ').value(1)));
                    if (url.path() == u"/report"_s) {
                        const QUrlQuery query(url);
                        // Full decoding undoes the page's encodeURIComponent, so the values
                        // compare as plain text.
                        reports.insert(query.queryItemValue(u"k"_s, QUrl::FullyDecoded),
                                       query.queryItemValue(u"v"_s, QUrl::FullyDecoded));
                    } else if (url.path() != u"/favicon.ico"_s) {
                        // Browsers ask for the icon on their own; counting it would upset the
                        // tests that expect an exact list of paths.
                        paths.append(url.path());
                    }
                    // Reports get this page too. It is no image, so the page's Image fails to
                    // load, but by then the finding has been recorded.
                    const QByteArray body = "<!DOCTYPE html><title>page</title><p>hello</p>";
                    // With no-store a reload has to come back to the server. An answer from the
                    // cache would leave no trace in paths.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                                  "Access-Control-Allow-Origin: *\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    // The path has to begin with a slash, since it directly follows the port.
    QUrl url(const QString& path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(serverPort()).arg(path)); }
};

// Makes the parent folders first, as QFile does not. A failed open marks the test as failed but
// leaves only this helper.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A 1×1 PNG.
const QByteArray png = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// This thread's processor time for touching `bytes` bytes of memory it never used before,
// the least of three tries: what any read of that much data here would cost at the least.
qint64 freshTouchMilliseconds(qint64 bytes)
{
    qint64 least = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        timespec before{}, after{};
        // Counts processor time of this thread alone, so time spent waiting while other programs
        // run is left out.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        // Filling writes every byte, so each page of the new block really has to be provided;
        // merely reserving the memory would cost next to nothing.
        const QByteArray touched(bytes, 'x');
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        // The nanosecond part may be negative and still adds up: from 2.9 s to 3.1 s is 1 * 1000 +
        // (-800), so 200 ms.
        least = std::min(least, (qint64(after.tv_sec) - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000);
    }
    return least;
}

} // namespace

class WebViewTest : public QObject {
    Q_OBJECT
private slots:
    void loadsOnAnAddressAndReloadsOnACounter()
    {
        PageServer server;
        QVERIFY(server.isListening());
        PreviewWebView view(server.url(u"/a"_s), 0);
        view.resize(400, 300);
        view.show();
        // The result is ignored on purpose: if the wait runs out, the comparison below fails and
        // prints the paths that did arrive.
        EventWait::until([&] { return server.paths == QStringList{u"/a"_s}; }, EventWait::defaultTimeoutMs);
        QCOMPARE(server.paths, QStringList{u"/a"_s});
        // The server sees the request before the page is finished. Waiting for the load to end
        // keeps the next step from falling into a load still under way.
        QVERIFY(EventWait::until([&] { return view.browser()->loadState() == BrowserView::LoadState::loaded; },
                                 EventWait::defaultTimeoutMs));

        // The same inputs: nothing.
        view.apply(server.url(u"/a"_s), 0);
        // A counter step: one reload.
        view.apply(server.url(u"/a"_s), 1);
        // Had the unchanged inputs caused a load as well, there would be one request too many,
        // which the exact list at the end would show.
        EventWait::until([&] { return server.paths.size() == 2; }, EventWait::defaultTimeoutMs);
        QCOMPARE(server.paths.size(), 2);
        QVERIFY(EventWait::until([&] { return view.browser()->loadState() == BrowserView::LoadState::loaded; },
                                 EventWait::defaultTimeoutMs));
        // The view has to remember the counter it last acted on: repeating 1 must not reload
        // again.
        view.apply(server.url(u"/a"_s), 1);
        // A new address with a new counter: one load and no reload besides.
        view.apply(server.url(u"/b"_s), 2);
        EventWait::until([&] { return server.paths.size() == 3; }, EventWait::defaultTimeoutMs);
        QCOMPARE(server.paths.size(), 3);
        QVERIFY(EventWait::until([&] { return view.browser()->loadState() == BrowserView::LoadState::loaded; },
                                 EventWait::defaultTimeoutMs));
        // A surplus reload could come late, so events run for another half second before the full
        // list is compared: first load, reload, new address.
        EventWait::pump(500);
        QCOMPARE(server.paths, (QStringList{u"/a"_s, u"/a"_s, u"/b"_s}));
        QCOMPARE(view.token(), 2);
    }

    // A previewed page reaches its own folder and below, and nothing above it or outside it.
    void aPreviewedPageStaysInItsFolder()
    {
        PageServer server;
        QTemporaryDir dir;
        // A marker that appears in no other file, so finding it in a report proves that a route
        // read one of the two forbidden files.
        const QString secret = u"the-secret-words"_s;
        write(dir.filePath(u"secret.txt"_s), secret.toUtf8());
        write(dir.filePath(u"outside/leak.txt"_s), secret.toUtf8());
        write(dir.filePath(u"site/sub/x.png"_s), png);
        write(dir.filePath(u"site/sub/ok.txt"_s), "fine");
        // The link lies in the page's folder but its target does not. A check of the name alone
        // would let it through; the target has to be resolved.
        QVERIFY(QFile::link(dir.filePath(u"outside/leak.txt"_s), dir.filePath(u"site/leak.txt"_s)));
        const QString report = server.url(u"/report"_s).toString();
        // Every route reports under its own key, whether it succeeds or fails. An iframe can fire
        // onload for an error page too, so its text is reported, or "blocked" if reading it
        // throws. REPORT and SECRET are filled in with replace, which is case-sensitive and leaves
        // names like secret.txt alone; arg() would take the %2 in "..%2Fsecret.txt" for a place
        // marker.
        const QString page = uR"PAGE(<!DOCTYPE html><meta charset="utf-8">
<script>
function report(k, v) { new Image().src = 'REPORT?k=' + encodeURIComponent(k) + '&v=' + encodeURIComponent(v); }
function frame(f, k) { var t; try { t = f.contentDocument.body.textContent } catch (e) { t = 'blocked' } report(k, t); }
alert('an alert does not block');
function read(k, path) {
  fetch(path).then(r => r.ok ? r.text() : 'status ' + r.status).then(t => report(k, t), e => report(k, 'error'));
}
read('fetch-up', '../secret.txt');
read('fetch-encoded', '..%2Fsecret.txt');
read('fetch-link', 'leak.txt');
read('fetch-file', 'file://SECRET');
read('fetch-sub', 'sub/x.png');
</script>
<img src="sub/x.png" onload="report('img-sub', 'ok')" onerror="report('img-sub', 'error')">
<img src="../secret.txt" onload="report('img-up', 'ok')" onerror="report('img-up', 'error')">
<iframe src="../secret.txt" onload="frame(this, 'iframe-up')"></iframe>
<iframe src="leak.txt" onload="frame(this, 'iframe-link')"></iframe>
<iframe src="sub/ok.txt" onload="frame(this, 'iframe-sub')"></iframe>
)PAGE"_s.replace(u"REPORT"_s, report).replace(u"SECRET"_s, dir.filePath(u"secret.txt"_s));
        write(dir.filePath(u"site/index.html"_s), page.toUtf8());

        PreviewWebView view(QUrl::fromLocalFile(dir.filePath(u"site/index.html"_s)), 0);
        view.resize(400, 300);
        view.show();
        const QStringList keys{u"fetch-up"_s, u"fetch-encoded"_s, u"fetch-link"_s, u"fetch-file"_s,
                               u"fetch-sub"_s, u"img-sub"_s, u"img-up"_s, u"iframe-up"_s, u"iframe-link"_s,
                               u"iframe-sub"_s};
        // Ten keys, ten reports: waiting for all of them means that the search for the secret
        // below cannot pass merely because a route has not answered yet. A route added to the page
        // needs its key in this list.
        QVERIFY(EventWait::until([&] { return server.reports.size() == keys.size(); }, EventWait::defaultTimeoutMs));
        // This and the next check show that allowed files do load. Without them a view that served
        // nothing at all would pass.
        QCOMPARE(server.reports.value(u"img-sub"_s), u"ok"_s);
        QCOMPARE(server.reports.value(u"iframe-sub"_s), u"fine"_s);
        QCOMPARE(server.reports.value(u"img-up"_s), u"error"_s);
        // This engine's fetch() does not reach custom schemes at all, so "fetch-sub" may fail
        // too; what matters is that no route reads the secret.
        for (const QString& key : keys)
            QVERIFY2(!server.reports.value(key).contains(secret), qPrintable(key));
        // The view was given a file URL, yet the browser stands on another scheme, so the page was
        // not opened as a plain local file.
        QCOMPARE(view.browser()->url().scheme(), u"quillmere-file"_s);
    }

    // A large file reaches the page whole, and a range of it as asked, while the GUI
    // thread goes on: the engine reads the file in pieces on a thread of its own.
    void aLargeFileIsServedInPiecesAndRanges()
    {
        PageServer server;
        QTemporaryDir dir;
        // Large enough that reading it on the GUI thread would show in both time and memory. The
        // six bytes at the middle mark have to end before the last four.
        constexpr qint64 size = 200'000'000;
        constexpr qint64 middle = 123'456'789;
        {
            // Sparse: marks at the start, in the middle and at the end, NULs between.
            QFile big(dir.filePath(u"site/big.bin"_s));
            QVERIFY(QDir().mkpath(dir.filePath(u"site"_s)));
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write("HEAD");
            // Seeking past the end and writing there leaves a gap that reads as NULs, so little is
            // actually written.
            QVERIFY(big.seek(middle));
            big.write("MIDDLE");
            // Four bytes before the end, so that TAIL brings the file to exactly 200,000,000
            // bytes. The file is closed at the end of this block, before the page asks for it.
            QVERIFY(big.seek(size - 4));
            big.write("TAIL");
        }
        // Requests the whole file and a range of it side by side. subarray excludes its end, hence
        // MIDDLE + 6, while a Range header includes it, hence middle + 5:
        // bytes=123456789-123456794 are six bytes. The capital words are placeholders replaced
        // everywhere in the page, so the script must not use them for anything else.
        const QString page = uR"PAGE(<!DOCTYPE html><meta charset="utf-8">
<script>
function report(k, v) { new Image().src = 'REPORT?k=' + encodeURIComponent(k) + '&v=' + encodeURIComponent(v); }
function text(bytes) { return String.fromCharCode.apply(null, bytes); }
var whole = new XMLHttpRequest();
whole.open('GET', 'big.bin');
whole.responseType = 'arraybuffer';
whole.onload = function () {
  var b = new Uint8Array(whole.response);
  report('whole', whole.status + ' ' + b.length + ' ' + text(b.subarray(0, 4)) + ' '
         + text(b.subarray(MIDDLE, MIDDLE + 6)) + ' ' + text(b.subarray(b.length - 4)));
};
whole.onerror = function () { report('whole', 'error'); };
whole.send();
var part = new XMLHttpRequest();
part.open('GET', 'big.bin');
part.setRequestHeader('Range', 'bytes=MIDDLE-LAST');
part.onload = function () { report('range', part.status + ' ' + part.responseText); };
part.onerror = function () { report('range', 'error'); };
part.send();
</script>)PAGE"_s.replace(u"REPORT"_s, server.url(u"/report"_s).toString())
                                 .replace(u"MIDDLE"_s, QString::number(middle))
                                 .replace(u"LAST"_s, QString::number(middle + 5));
        write(dir.filePath(u"site/index.html"_s), page.toUtf8());
        write(dir.filePath(u"site/first.html"_s), "<p>first");

        // The engine's own start is not what is measured: a first page loads before.
        PreviewWebView view(QUrl::fromLocalFile(dir.filePath(u"site/first.html"_s)), 0);
        view.resize(400, 300);
        view.show();
        QVERIFY(EventWait::until([&] { return view.browser()->loadState() == BrowserView::LoadState::loaded; },
                                 EventWait::defaultTimeoutMs));
        // Measured before the meter exists, so that this deliberate use of 200 MB does not count
        // against the view.
        const qint64 oneTouch = freshTouchMilliseconds(size);
        GapMeter gaps;
        // The counter stays at 0: the new address alone has to cause the load.
        view.apply(QUrl::fromLocalFile(dir.filePath(u"site/index.html"_s)), 0);
        QVERIFY(EventWait::until([&] { return server.reports.size() == 2; }, EventWait::defaultTimeoutMs));
        const qint64 longest = gaps.longest();
        // Shifting by 20 turns bytes into units of 1,048,576. The text is logged on success too
        // and is repeated by either limit below when it fails.
        const QString figures = u"longest turn %1 ms (%2 ms by the clock), touching the file's size once %3 ms; "
                                u"fresh memory %4 MB in one turn, %5 MB in all"_s
                                    .arg(longest).arg(gaps.longestWall()).arg(oneTouch)
                                    .arg(gaps.mostFresh() >> 20).arg(gaps.fresh() >> 20);
        qInfo("%s", qPrintable(figures));
        // Status, length and the three marks: the right length alone would not show that the
        // pieces were put together in order.
        QCOMPARE(server.reports.value(u"whole"_s),
                 u"200 %1 HEAD MIDDLE TAIL"_s.arg(size));
        // 206 is the status for partial content; a server that ignored the range would answer 200
        // with the whole file.
        QCOMPARE(server.reports.value(u"range"_s), u"206 MIDDLE"_s);
        // Reading the file on this thread would touch its size in fresh memory at least once.
        QVERIFY2(gaps.fresh() < size / 4, qPrintable(figures));
        // Compared with a cost taken on the same machine and not with a fixed time, so a slow
        // computer raises both sides.
        QVERIFY2(longest < oneTouch, qPrintable(figures));
    }
};

QM_TEST(WebViewTest)
#include "webview.moc"
