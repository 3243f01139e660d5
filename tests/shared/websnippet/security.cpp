/*
 * Loads snippet pages whose scripts and links try to read files, open addresses, navigate and
 * raise dialogs, then checks what came of it. Evidence arrives by two ways: the page posts numbers
 * through its size message handler, which the harness collects as reports, and the launcher
 * records the programs that were started. The launcher lives for the whole class and is emptied
 * before each test and data row, so launch counts start at zero. Navigation is judged by the
 * page's address and by whether an element of the snippet is still there.
 */
#include "TestRegistry.h"

#include "SnippetHarness.h"

#include "EventWait.h"
#include "RecordingLauncher.h"
#include "TestIsolation.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/WebLibs.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

// What a snippet page can reach and what its links can start.
class SecurityTest : public QObject {
    Q_OBJECT

    QString m_secret;
    QString m_image;
    std::unique_ptr<RecordingLauncher> m_launcher;

    // Picks out the launches that hand a single address to xdg-open. Tests that expect no launch
    // count the raw list instead, so that a different program or argument list would show up too.
    QList<QUrl> opened() const
    {
        QList<QUrl> urls;
        for (const RecordingLauncher::Launch& launch : m_launcher->launches) {
            if (launch.program == u"xdg-open"_s && launch.arguments.size() == 1)
                urls << QUrl(launch.arguments.first());
        }
        return urls;
    }

    // Qt keeps hidden menus among the top-level widgets as well, hence the visibility check.
    static QMenu* findMenu()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                return menu;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The control probe reads a library file, so without this folder it could not succeed.
        QVERIFY(!WebLibs::folder().isEmpty());
        const QString outside = TestIsolation::root() + u"/outside"_s;
        QDir().mkpath(outside);
        m_secret = outside + u"/secret.txt"_s;
        QFile secret(m_secret);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        // QFile buffers its writes; closing puts the text on disk before a page tries to read it.
        secret.close();
        // This has to be a real picture: an img element also raises onerror for data it cannot
        // decode, which would look like a refusal.
        m_image = outside + u"/pixel.png"_s;
        QImage pixel(4, 4, QImage::Format_ARGB32);
        pixel.fill(Qt::red);
        QVERIFY(pixel.save(m_image));
        QVERIFY(SnippetFolder::ensure());
        // QFile::link does not replace an existing file, so a leftover link has to go first.
        QFile::remove(SnippetFolder::path() + u"/link.txt"_s);
        QVERIFY(QFile::link(m_secret, SnippetFolder::path() + u"/link.txt"_s));
        m_launcher = std::make_unique<RecordingLauncher>();
    }

    void cleanupTestCase() { m_launcher.reset(); }

    void init() { m_launcher->launches.clear(); }

    // Each probe reports its own number when it is refused and that number + 1000 when it
    // gets through; a control probe proves that the probes run at all.
    void pageReadsNothingOutsideItsFolders()
    {
        const QString fileUrl = QUrl::fromLocalFile(m_secret).toString();
        QString up;
        // Twelve climbs are meant to pass the file system's root from the served folder; further
        // .. segments at the root stay there, so the exact depth does not matter.
        for (int i = 0; i < 12; ++i)
            up += u"..%2F"_s;
        // The leading slash is dropped because the climb already ends in one: /a/b.txt becomes
        // a%2Fb.txt after the last ..%2F.
        const QString encoded = up + QString::fromLatin1(QUrl::toPercentEncoding(m_secret.mid(1), "")); // '/' as %2F
        // The four values go in with a single arg call, which fills the markers in one pass. With
        // chained calls, the %2 in an inserted %2F would be taken for the second marker.
        const QString html = uR"(<script>
const post = v => window.webkit.messageHandlers.size.postMessage(v);
const probe = (url, code) => {
  const xhr = new XMLHttpRequest();
  xhr.onload = () => post(xhr.status === 200 && xhr.responseText.length > 0 ? code + 1000 : code);
  xhr.onerror = () => post(code);
  try { xhr.open('GET', url); xhr.send(); } catch (e) { post(code); }
};
probe('katex/katex.min.css', 300);
probe(%1, 410);
fetch(%1).then(r => r.text()).then(() => post(1470), () => post(470));
probe('quillmere-web://app/weblibs/' + %2, 420);
probe('quillmere-web://app/weblibs/../../../../../../../../..' + %3, 430);
probe('quillmere-web://app/snippets/link.txt', 440);
probe('quillmere-web://app' + %3, 450);
const img = new Image();
img.onload = () => post(1460); img.onerror = () => post(460);
img.src = %4;
</script>)"_s
                                 .arg(WebSnippet::jsString(fileUrl), WebSnippet::jsString(encoded),
                                      WebSnippet::jsString(m_secret),
                                      WebSnippet::jsString(QUrl::fromLocalFile(m_image).toString()));
        SnippetHarness h(WebSnippetKind::html(html), 100);
        // Waiting for every probe's answer comes first; otherwise the check for leaks below could
        // pass simply because a probe had not finished. 1300 is the control: 300 + 1000 for a
        // library file that must load.
        for (double code : {1300.0, 410.0, 420.0, 430.0, 440.0, 450.0, 460.0, 470.0})
            QVERIFY2(h.waitReport([code](double v) { return v == code; }), qPrintable(QString::number(code)));
        for (double leak : {1410.0, 1420.0, 1430.0, 1440.0, 1450.0, 1460.0, 1470.0})
            QVERIFY2(!h.reports.contains(leak), qPrintable(QString::number(leak)));
    }

    void clickedLinksNeverNavigateTheSnippet_data()
    {
        QTest::addColumn<QString>("href");
        // With blank set, the link gets target='_blank' and asks for a new window; opens says
        // whether the click should reach the launcher.
        QTest::addColumn<bool>("blank");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.invalid/page?q=1" << false << true;
        QTest::newRow("http in a new window") << "http://example.invalid/other" << true << true;
        QTest::newRow("mailto") << "mailto:someone@example.invalid" << false << true;
        QTest::newRow("file") << u"file://"_s + u"/etc/hostname"_s << false << false;
        QTest::newRow("file in a new window") << u"file://"_s + u"/etc/hostname"_s << true << false;
        QTest::newRow("javascript") << "javascript:void(0)" << false << false;
        QTest::newRow("other scheme") << "ftp://example.invalid/x" << false << false;
    }

    void clickedLinksNeverNavigateTheSnippet()
    {
        QFETCH(QString, href);
        QFETCH(bool, blank);
        QFETCH(bool, opens);
        // The block display and fixed height give the simulated click a large target.
        const QString html = u"<a id='l' href='%1'%2 style='display:block;height:60px'>link</a>"_s
                                 .arg(href.toHtmlEscaped(), blank ? u" target='_blank'"_s : QString());
        SnippetHarness h(WebSnippetKind::html(html), 120);
        QVERIFY(h.waitReady());
        const QUrl before = h.page()->url();
        QVERIFY(h.clickElement(u"#l"_s));
        if (opens) {
            // The outcome of the wait is ignored on purpose: the comparisons after it fail with
            // the actual values if nothing was opened.
            EventWait::until([&] { return opened().size() == 1; }, EventWait::defaultTimeoutMs);
            QCOMPARE(opened().size(), 1);
            QCOMPARE(opened().first(), QUrl(href));
        } else {
            // There is no event to wait for when nothing should happen, so a fixed 1.5 seconds
            // gives an unwanted launch time to appear.
            EventWait::pump(1500);
            QCOMPARE(m_launcher->launches.size(), 0);
        }
        // This holds for links that open as well: they go to the launcher while the snippet stays.
        // The element check covers a document that was replaced under the same address.
        QCOMPARE(h.page()->url(), before);
        QCOMPARE(h.js(u"!!document.getElementById('l')"_s).toBool(), true);
    }

    void contextMenuOffersNoNavigation()
    {
        SnippetHarness h(WebSnippetKind::html(u"<a id='l' href='https://example.invalid/' "
                                              "style='display:block;height:60px'>link</a>"_s),
                         120);
        QVERIFY(h.waitReady());
        // The page works out a point inside the link, 10 pixels from its left edge and halfway
        // down. A link with its top at 0 and a height of 60 gives y = 30.
        const QVariantList at = h.js(u"(() => { const r = document.getElementById('l').getBoundingClientRect();"
                                     " return [r.left + 10, r.top + r.height / 2]; })()"_s).toList();
        QCOMPARE(at.size(), 2);
        // The web view takes mouse input through its focus proxy, an inner widget, so the events
        // are sent there and not to the view.
        QWidget* target = h.view()->focusProxy();
        const QPoint point(qRound(at[0].toDouble()), qRound(at[1].toDouble()));
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::RightButton, {}, point);
        QMenu* menu = nullptr;
        // The menu opens some time after the click; the condition stores the pointer as soon as it
        // finds one.
        QVERIFY(EventWait::until([&] { return (menu = findMenu()) != nullptr; }, EventWait::defaultTimeoutMs));
        QStringList shown;
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                shown << action->text();
        // The texts are already copied, so the menu can be closed before the checks, where a
        // failure would return and leave it open.
        menu->close();
        QVERIFY2(!shown.isEmpty(), "no menu items");
        const QWebEnginePage* page = h.page();
        // Entries are compared by the text of the page's own actions, which keeps the check
        // independent of the interface language.
        for (auto hidden : {QWebEnginePage::Back, QWebEnginePage::Reload, QWebEnginePage::OpenLinkInThisWindow,
                            QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::ViewSource, QWebEnginePage::SavePage})
            QVERIFY2(!shown.contains(page->action(hidden)->text()), qPrintable(shown.join(u',')));
        // Finding the link entry shows that the click really hit the link; a menu for plain page
        // background would pass the checks above without proving much.
        QVERIFY2(shown.contains(page->action(QWebEnginePage::CopyLinkToClipboard)->text()),
                 qPrintable(shown.join(u',')));
    }

    // A page's script may neither open anything nor take the snippet elsewhere, where the
    // height channel's script would be handed to whatever page loaded.
    void scriptNavigationGoesNowhere_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("afterClickMs"); // -1: no click at all
        QTest::newRow("location") << "location.href = 'https://example.invalid/x'" << -1;
        QTest::newRow("form") << "document.getElementById('f').submit()" << -1;
        QTest::newRow("scripted click") << "document.getElementById('l').click()" << -1;
        // The real click lands on the pad, and the script clicks the link 5.5 seconds later, so
        // the earlier click must not count as consent.
        QTest::newRow("scripted click long after a real one")
            << "document.getElementById('l').click()" << 5500;
    }

    void scriptNavigationGoesNowhere()
    {
        QFETCH(QString, script);
        QFETCH(int, afterClickMs);
        // The script becomes the body of go(). The click listener starts it after the given delay;
        // in rows with -1 no click comes, so the listener stays idle.
        const QString html = uR"(<div id='pad' style='height:60px'>pad</div>
<a id='l' href='https://example.invalid/clicked'>link</a>
<form id='f' action='https://example.invalid/form'></form>
<script>
window.go = () => { %1; };
document.getElementById('pad').addEventListener('click', () => setTimeout(go, %2));
</script>)"_s.arg(script).arg(afterClickMs);
        SnippetHarness h(WebSnippetKind::html(html), 140);
        QVERIFY(h.waitReady());
        const QUrl before = h.page()->url();
        // Without a click the test starts go() itself. The timer lets this call return before the
        // script tries to leave the page.
        if (afterClickMs < 0)
            h.js(u"setTimeout(go, 100); true"_s);
        else
            QVERIFY(h.clickElement(u"#pad"_s));
        // The wait has to outlast the page's timer: -1 gives 0 + 1500 ms, and 5500 gives 7000 ms.
        EventWait::pump(qMax(afterClickMs, 0) + 1500);
        QCOMPARE(m_launcher->launches.size(), 0);
        QCOMPARE(h.page()->url(), before);
        QCOMPARE(h.js(u"!!document.getElementById('pad')"_s).toBool(), true);
    }

    void dialogsAndPermissionsAreRefusedQuietly()
    {
        // The dialog calls block the script until they return, so a dialog left waiting for the
        // user would hold back the codes after it and the waits below would time out. A refused
        // confirm gives false (510), a refused prompt null (520); the two permission answers
        // arrive later through callbacks.
        const QString html = uR"(<script>
const post = v => window.webkit.messageHandlers.size.postMessage(v);
alert('a');
post(confirm('b') ? 1510 : 510);
post(prompt('c', 'd') === null ? 520 : 1520);
navigator.geolocation.getCurrentPosition(() => post(1530), () => post(530));
Notification.requestPermission().then(p => post(p === 'granted' ? 1540 : 540));
</script>)"_s;
        SnippetHarness h(WebSnippetKind::html(html), 100);
        for (double code : {510.0, 520.0, 530.0, 540.0})
            QVERIFY2(h.waitReport([code](double v) { return v == code; }), qPrintable(QString::number(code)));
        QCOMPARE(m_launcher->launches.size(), 0);
    }
};

QM_TEST(SecurityTest)
#include "security.moc"
