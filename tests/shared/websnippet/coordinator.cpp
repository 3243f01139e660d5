/*
 * Checks how a web snippet turns its content into a page file, loads it and takes over the height
 * that the page reports. Some tests call the coordinator directly with message bodies or
 * navigation requests; others put a real snippet into a window through SnippetHarness and wait for
 * its page. A snippet makes its view when it is first shown, so tests wait for the view or for a
 * first report before they use the coordinator. Folders and the file lifetime are static settings,
 * which a test changes before the page is written and cleanup puts back.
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
#include <QTest>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// Loading, reloading, the page files and the heights that reach the snippet.
class CoordinatorTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test, also after one that a failed check ended early, so no changed setting
    // reaches the next.
    void cleanup()
    {
        SnippetFolder::setPathForTesting(std::nullopt);
        WebLibs::setFolderForTesting(std::nullopt);
        WebSnippetCoordinator::setFileLifetime(10s);
    }

    void sizeBodies_data()
    {
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<double>("height"); // -1: ignored
        QTest::newRow("ordinary") << QVariant(312.5) << 312.5;
        QTest::newRow("integer") << QVariant(100) << 100.0;
        // Heights are held between 24 and 2000: 5000 becomes 2000, and 3 becomes 24.
        QTest::newRow("too tall") << QVariant(5000.0) << 2000.0;
        QTest::newRow("too short") << QVariant(3.0) << 24.0;
        QTest::newRow("negative") << QVariant(-8.0) << 24.0;
        QTest::newRow("NaN as sent") << QVariant(u"NaN"_s) << 24.0;
        // A NaN is neither smaller nor larger than a limit, so plain comparisons do not settle it;
        // it has to end at the lower one.
        QTest::newRow("NaN as number") << QVariant(std::nan("")) << 24.0;
        QTest::newRow("infinity") << QVariant(u"Infinity"_s) << 2000.0;
        QTest::newRow("minus infinity") << QVariant(u"-Infinity"_s) << 24.0;
        // The three names of special values above are the texts that count. A number sent as text
        // is ignored, not converted.
        QTest::newRow("text") << QVariant(u"500"_s) << -1.0;
        QTest::newRow("bool") << QVariant(true) << -1.0;
        QTest::newRow("null") << QVariant() << -1.0;
    }

    void sizeBodies()
    {
        QFETCH(QVariant, body);
        QFETCH(double, height);
        WebSnippetCoordinator coordinator;
        QSignalSpy spy(&coordinator, &WebSnippetCoordinator::heightChanged);
        coordinator.receiveSize(body);
        if (height < 0) {
            // An ignored body must send no signal at all, not even one with the old height.
            QCOMPARE(spy.size(), 0);
        } else {
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).toDouble(), height);
        }
    }

    // Links open outside only right after input; the snippet itself stays on our scheme.
    void navigationDecisions_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("opens");
        // A clicked link is refused inside the snippet and opened outside instead, so "allowed"
        // and "opens" are opposites here.
        QTest::newRow("clicked link") << "https://example.invalid/" << true << true << true << false << true;
        QTest::newRow("scripted click") << "https://example.invalid/" << true << true << false << false << false;
        QTest::newRow("own page") << "quillmere-web://app/snippets/A.html" << false << true << false << true << false;
        QTest::newRow("away by script") << "https://example.invalid/" << false << true << false << false << false;
        // Input alone is not enough: this is no link click, so nothing opens although the user has
        // just acted.
        QTest::newRow("away to a file") << "file:///etc/hostname" << false << true << true << false << false;
        QTest::newRow("blank page") << "about:blank" << false << true << false << false << false;
        // Frames inside the page may load other addresses; the rule about the snippet's own scheme
        // holds for the main frame.
        QTest::newRow("frame of the page") << "https://example.invalid/" << false << false << false << true << false;
    }

    void navigationDecisions()
    {
        QFETCH(QString, url);
        QFETCH(bool, link);
        QFETCH(bool, mainFrame);
        QFETCH(bool, input);
        QFETCH(bool, allowed);
        QFETCH(bool, opens);
        RecordingLauncher launcher;
        WebSnippetCoordinator coordinator;
        // Has to come before the decision, which looks back at whether there was input.
        if (input)
            coordinator.noteUserInput();
        const WebNavigation how = link ? WebNavigation::linkClicked : WebNavigation::other;
        QCOMPARE(coordinator.decideNavigation(QUrl(url), how, mainFrame), allowed);
        QCOMPARE(launcher.launches.size(), opens ? 1 : 0);
    }

    void reportedHeightsAreClamped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("height");
        QTest::newRow("5000") << "5000" << 2000;
        QTest::newRow("3") << "3" << 24;
        QTest::newRow("NaN") << "NaN" << 24;
        // A widget's height is in whole pixels, so the half is rounded up and nothing is cut off.
        QTest::newRow("480.5") << "480.5" << 481;
    }

    void reportedHeightsAreClamped()
    {
        QFETCH(QString, value);
        QFETCH(int, height);
        // A text body first: ignored, the number after it counts.
        SnippetHarness h(WebSnippetKind::html(
                             u"<script>addEventListener('load', () => setTimeout(() => {"
                             " window.webkit.messageHandlers.size.postMessage('777');"
                             " window.webkit.messageHandlers.size.postMessage(%1); }, 100));"
                             "</script>"_s
                                 .arg(value)),
                         300);
        // The result of the wait is not used: after a time-out the comparison below fails and
        // prints the height that was reached.
        EventWait::until([&] { return h.sized->height() == height; });
        QCOMPARE(h.sized->height(), height);
        // 777 lies within the limits, so had the text been accepted it would be in the reports
        // unchanged.
        QVERIFY(!h.reports.contains(777));
    }

    void snippetShowsInitialHeightUntilTheFirstReport()
    {
        SizedWebSnippet sized(WebSnippetKind::html(u"x"_s), 120);
        QCOMPARE(sized.height(), 120);
        // The initial height is a placeholder and does not count as a report.
        QCOMPARE(sized.reportedHeight(), 0.0);
        // Never shown: no web view was made.
        QVERIFY(!sized.snippet()->view());
    }

    void unchangedPageIsNotReloaded()
    {
        SnippetHarness h(WebSnippetKind::mermaid(u"graph TD\n A --> B"_s), 160, false);
        // The coordinator must exist and have its first page before a spy can be put on it.
        QVERIFY(h.waitReady());
        QSignalSpy written(h.snippet()->coordinator(), &WebSnippetCoordinator::pageWritten);
        QCOMPARE(written.size(), 0); // the first page was written before the spy existed
        // The kind is a new object with equal content, so it is the content that is compared.
        h.snippet()->setKind(WebSnippetKind::mermaid(u"graph TD\n A --> B"_s));
        h.snippet()->setDark(false);
        QCOMPARE(written.size(), 0);

        // The appearance is part of the page: a dark palette reloads with the dark theme.
        Appearance::force(h.window.get(), ColorScheme::dark);
        // Checked without waiting: the page is written within the call that changes the scheme.
        QCOMPARE(written.size(), 1);
        QVERIFY(h.snippet()->coordinator()->loaded()->contains(u"\"darkMode\":true"_s));
        h.snippet()->setKind(WebSnippetKind::mermaid(u"graph TD\n A --> C"_s));
        QCOMPARE(written.size(), 2);
        // Two snippets with the same content each get a file of their own.
        QCOMPARE(QSet<QString>({written.at(0).at(0).toString(), written.at(1).at(0).toString()}).size(), 2);
    }

    void pageFileIsRemovedAfterItsLifetime()
    {
        // Set before the snippet is shown, so that its first page already gets the short lifetime.
        WebSnippetCoordinator::setFileLifetime(400ms);
        WebSnippet snippet(WebSnippetKind::html(u"<p id='p'>still here</p>"_s), false);
        // The coordinator is made on first show; catch its first page through the folder.
        const QString folder = SnippetFolder::path();
        // The folder may hold pages of other snippets, so the new file is found as the difference
        // between two listings.
        const QStringList before = QDir(folder).entryList({u"*.html"_s});
        snippet.resize(300, 100);
        snippet.show();
        QVERIFY(EventWait::until([&] { return snippet.view(); }, EventWait::defaultTimeoutMs));
        const QStringList after = QDir(folder).entryList({u"*.html"_s});
        QCOMPARE(after.size(), before.size() + 1);
        QString name;
        for (const QString& n : after)
            if (!before.contains(n))
                name = n;
        // The name is a UUID in capital letters, grouped 8-4-4-4-12, without braces.
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.html$"_s)
                    .match(name).hasMatch());
        QVERIFY(EventWait::until([&] { return !QFile::exists(QDir(folder).filePath(name)); },
                                 EventWait::defaultTimeoutMs));
        // The page stays on screen.
        const auto text = [&] {
            // The ?. gives undefined and no error while the element is not there yet; it becomes
            // an empty text and the wait below tries again.
            return SnippetHarness::evalJs(qobject_cast<QWebEngineView*>(snippet.view())->page(),
                                          u"document.getElementById('p')?.textContent"_s)
                .toString();
        };
        EventWait::until([&] { return text() == u"still here"_s; }, EventWait::defaultTimeoutMs);
        QCOMPARE(text(), u"still here"_s);
    }

    void failedWriteIsTriedAgain()
    {
        // A folder that cannot be made: its parent is a plain file.
        const QString blocker = TestIsolation::root() + u"/blocker"_s;
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // No folder can be made below a plain file, so writing the page fails whatever rights the
        // user has.
        SnippetFolder::setPathForTesting(blocker + u"/snippets"_s);

        SnippetHarness h(WebSnippetKind::html(u"<p>x</p>"_s), 60);
        QVERIFY(EventWait::until([&] { return h.snippet()->view(); }, EventWait::defaultTimeoutMs));
        // A failed write must not be remembered as loaded, or the same content would be taken for
        // unchanged later.
        QVERIFY(!h.snippet()->coordinator()->loaded());
        QCOMPARE(h.sized->height(), 60);

        SnippetFolder::setPathForTesting(std::nullopt);
        QSignalSpy written(h.snippet()->coordinator(), &WebSnippetCoordinator::pageWritten);
        // The same content as before, which would be skipped had it been loaded; here it has to be
        // written.
        h.snippet()->setKind(WebSnippetKind::html(u"<p>x</p>"_s));
        QCOMPARE(written.size(), 1);
        // The page must load and report a height too, not just be written.
        QVERIFY(h.waitReady());
    }

    void missingWebLibsLeavesTheSnippetEmpty()
    {
        WebLibs::setFolderForTesting(TestIsolation::root() + u"/no-weblibs"_s);
        SnippetHarness h(WebSnippetKind::katex(u"x"_s), 44);
        QVERIFY(EventWait::until([&] { return h.snippet()->view(); }, EventWait::defaultTimeoutMs));
        // There is no signal for something that does not happen, so this gives a wrong load or
        // height 300 ms to appear.
        EventWait::pump(300);
        QVERIFY(!h.snippet()->coordinator()->loaded());
        // With no page there is no report, and the initial height stays.
        QCOMPARE(h.sized->height(), 44);
    }
};

QM_TEST(CoordinatorTest)
#include "coordinator.moc"
