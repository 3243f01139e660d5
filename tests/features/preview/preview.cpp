/*
 * Checks which address a PreviewPanel loads, when it keeps or drops its page, how the reload
 * counter moves, and how the panel changes between a web page and a file. Tests push on it from
 * two sides, with text typed into the address field and submitted, and with run addresses set on
 * the AppStore. They then compare the loaded address, the web view and the field. The file test
 * goes through InspectorView, which holds the chosen file and has to forget it when the user goes
 * back.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "RecordingLauncher.h"
#include "StoreFixture.h"

#include "features/preview/FilePreview.h"
#include "features/preview/PreviewPanel.h"
#include "features/preview/PreviewWebView.h"
#include "features/inspector/InspectorView.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/EmptyState.h"

#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// addColumn and QFETCH carry values through Qt's meta-type system, so the column type is declared
// there. The macro specializes a Qt template and has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {
// Text that strict parsing rejects would give an optional holding an invalid QUrl, not an empty
// optional. Rows that expect no address therefore spell out std::optional<QUrl>().
std::optional<QUrl> url(const char16_t* text)
{
    return QUrl(QString::fromUtf16(text), QUrl::StrictMode);
}
} // namespace

// The Preview tab's two modes over the store's run address; the pages themselves are
// loaded by the web tests.
class PreviewPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppStore> store;
    // The workspace as init wrote it: its id names it to the store and the panel, its path builds
    // the absolute file names the tests expect.
    Workspace w;

private slots:
    // QtTest runs this before each test function and each data row, so a run address set in one
    // row cannot carry over into the next.
    void init()
    {
        StoreFixture::reset();
        const Repo r = StoreFixture::repo(u"shop"_s);
        w = StoreFixture::workspace(r, u"w"_s, 1);
        dir = std::make_unique<QTemporaryDir>();
        w.path = dir->path();
        // The blank in the folder name lets fileModeAndBack see that the path reaches the label,
        // the preview and the launcher without percent-encoding.
        QVERIFY(QDir(w.path).mkpath(u"docs/a long"_s));
        StoreFixture::writeFile(w.path + u"/docs/a long/README.md"_s, "# Hi\n");
        StoreFixture::writeState({r}, {w});
        // Made after writeState, so that the store starts with the repo and workspace already in
        // the state.
        store = std::make_unique<AppStore>();
    }

    void normalizedAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QUrl>>("expected");
        QTest::newRow("a port") << u"3000"_s << url(u"http://localhost:3000");
        QTest::newRow("host and port, blanks around") << u" \t localhost:5173 \u00a0"_s
                                                      << url(u"http://localhost:5173");
        QTest::newRow("https kept") << u"https://example.com/a?b=1"_s << url(u"https://example.com/a?b=1");
        QTest::newRow("a scheme in capitals is not one") << u"HTTPS://x"_s << url(u"http://HTTPS://x");
        // Arabic-Indic digits for 3000. QChar::isDigit would accept them, but the row expects
        // neither a port nor a host from them.
        QTest::newRow("digits of another script") << u"\u0663\u0660\u0660\u0660"_s << std::optional<QUrl>();
        QTest::newRow("blank") << u"  \t "_s << std::optional<QUrl>();
        QTest::newRow("does not parse") << u"local host:80"_s << std::optional<QUrl>();
        QTest::newRow("a line break is not trimmed") << u"localhost\n"_s << std::optional<QUrl>();
    }

    void normalizedAddresses()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QUrl>, expected);
        QCOMPARE(PreviewPanel::normalized(text), expected);
    }

    // An empty "typed" means nothing is submitted, an empty "run" means the store gets no address.
    // The loaded page gives way to the run address when the hosts match, whatever the ports.
    void theRunAddressIsAdopted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing loaded") << QString() << u"http://localhost:3000"_s << u"http://localhost:3000"_s;
        QTest::newRow("same host, another port")
            << u"localhost:8080"_s << u"http://localhost:3000"_s << u"http://localhost:3000"_s;
        QTest::newRow("another host stays") << u"example.com"_s << u"http://localhost:3000"_s
                                            << u"http://example.com"_s;
        QTest::newRow("no run address") << u"localhost:8080"_s << QString() << u"http://localhost:8080"_s;
    }

    void theRunAddressIsAdopted()
    {
        QFETCH(QString, typed);
        QFETCH(QString, run);
        QFETCH(QString, shown);
        PreviewPanel panel(*store, w.id, std::nullopt, {});
        if (!typed.isEmpty()) {
            panel.addressField()->setText(typed);
            panel.submitAddress();
        }
        // Set after the panel exists, so the panel has to follow the store's change.
        // aPageStaysWhenTheRunStops covers an address that is there before the panel.
        if (!run.isEmpty())
            store->setRunURL(w.id, QUrl(run));
        QCOMPARE(panel.loadedURL(), QUrl(shown));
        QVERIFY(panel.webView());
        QCOMPARE(panel.webView()->url(), QUrl(shown));
        QCOMPARE(panel.addressField()->text(), typed.isEmpty() || shown == run ? run : typed);
    }

    void aPageStaysWhenTheRunStops()
    {
        store->setRunURL(w.id, QUrl(u"http://localhost:3000"_s));
        PreviewPanel panel(*store, w.id, std::nullopt, {});
        QCOMPARE(panel.addressField()->text(), u"http://localhost:3000"_s);
        // The QPointer turns null when the view is deleted, which the wait further down relies on.
        const QPointer<PreviewWebView> web = panel.webView();
        store->setRunURL(w.id, std::nullopt);
        QCOMPARE(panel.loadedURL(), QUrl(u"http://localhost:3000"_s));
        // The same address again: the view stays and is not told anything new.
        store->setRunURL(w.id, QUrl(u"http://localhost:3000"_s));
        QCOMPARE(panel.webView(), web.data());
        QCOMPARE(web->token(), 0);

        // A blank address clears the page; the field keeps its text.
        panel.addressField()->setText(u"   "_s);
        panel.submitAddress();
        QVERIFY(!panel.loadedURL());
        // The loaded address is gone at once, but the view may be deleted later from the event
        // loop, so this check waits.
        QTRY_VERIFY_WITH_TIMEOUT(!web, EventWait::defaultTimeoutMs);
        QVERIFY(!panel.webView());
        // The panel is never shown, so isVisible() would be false for all its children.
        // isVisibleTo asks whether the child would show if the panel did.
        QVERIFY(panel.emptyState()->isVisibleTo(&panel));
        QCOMPARE(panel.addressField()->text(), u"   "_s);
        QVERIFY(!panel.browserButton()->isVisibleTo(&panel));
    }

    void reloadStepsTheCounter()
    {
        PreviewPanel panel(*store, w.id, std::nullopt, {});
        // Without a page nothing is there to reload; a view made later starts at the counter.
        panel.reload();
        QCOMPARE(panel.reloadToken(), 1);
        panel.addressField()->setText(u"4000"_s);
        panel.submitAddress();
        QCOMPARE(panel.webView()->token(), 1);
        // The button steps the same counter as reload(), and the existing view is told of it: 1
        // becomes 2.
        panel.reloadButton()->click();
        QCOMPARE(panel.webView()->token(), 2);
    }

    void theEmptyState()
    {
        PreviewPanel panel(*store, w.id, std::nullopt, {});
        QVERIFY(!panel.webView());
        QVERIFY(panel.emptyState()->isVisibleTo(&panel));
        QVERIFY(!panel.browserButton()->isVisibleTo(&panel));
        // This is a hint in an empty field and not an address: nothing is loaded from it.
        QCOMPARE(panel.addressField()->placeholderText(), u"http://localhost:3000"_s);
        QVERIFY(!panel.backButton()->isVisibleTo(&panel));
    }

    void fileModeAndBack()
    {
        // Handed to nothing: being alive is enough for it to record what the open buttons launch,
        // so it has to exist before the clicks.
        RecordingLauncher launcher;
        store->setRunURL(w.id, QUrl(u"http://localhost:3000"_s));
        // Starts on another tab, so previewPath also has to bring up the Preview tab before the
        // cast below can succeed.
        InspectorView inspector(*store, w.id, InspectorTab::changes);
        inspector.previewPath(u"docs/a long/README.md"_s);
        auto* panel = qobject_cast<PreviewPanel*>(inspector.panel());
        QVERIFY(panel);
        QCOMPARE(panel->file(), u"docs/a long/README.md"_s);
        // A chosen file wins over the run address set above, so no web view exists in this mode.
        QVERIFY(!panel->webView());
        auto* file = qobject_cast<FilePreview*>(panel->filePreview());
        QVERIFY(file);
        QCOMPARE(file->path(), w.path + u"/docs/a long/README.md"_s);
        QCOMPARE(panel->pathLabel()->text(), u"docs/a long/README.md"_s);
        QVERIFY(panel->backButton()->isVisibleTo(panel));
        QVERIFY(!panel->addressField()->isVisibleTo(panel));
        QCOMPARE(panel->openButton()->toolTip(), u"Open in the default app"_s);
        panel->openButton()->click();
        QVERIFY(launcher.launches.last().arguments.contains(w.path + u"/docs/a long/README.md"_s));

        // Another file while the tab is shown: the same panel shows it.
        inspector.previewPath(u"index.html"_s);
        // index.html was not created by init; what counts here is which path the panel holds, not
        // any content.
        QCOMPARE(inspector.panel(), panel);
        QCOMPARE(panel->file(), u"index.html"_s);

        // Back: the inspector forgets the file and a new web view loads the run address.
        panel->backButton()->click();
        QCOMPARE(inspector.previewFile(), std::nullopt);
        QVERIFY(!panel->filePreview());
        QVERIFY(panel->webView());
        QCOMPARE(panel->webView()->url(), QUrl(u"http://localhost:3000"_s));
        QCOMPARE(panel->browserButton()->toolTip(), u"Open in your browser"_s);
        panel->browserButton()->click();
        QVERIFY(launcher.launches.last().arguments.contains(u"http://localhost:3000"_s));
    }
};

QM_TEST(PreviewPanelTest)
#include "preview.moc"
