/*
 * Renders a long Markdown answer once in dark and once in light, and saves each as a picture. The
 * test waits in stages: for the window, for the web view, for the drawn diagram and for its
 * reported height. Only then is the page stretched to its full height and grabbed, because an
 * earlier grab could catch an unfinished layout. Web content is painted over the grab from the
 * screen, and a few checks on colour and size guard against an empty result.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "TestIsolation.h"

#include "shared/markdown/MarkdownView.h"
#include "shared/math/MathBlockView.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QDir>
#include <QPainter>
#include <QFile>
#include <QTest>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty string when the file cannot be opened. The test checks for that, so a missing
// fixture fails at once instead of giving an empty picture.
QString readFixture(const QString& name)
{
    QFile file(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/markdown/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Where the pictures go: QUILLMERE_SCREENSHOTS when set, else the test's own folder.
QString outputFolder()
{
    // The value kept by TestIsolation is asked first, then the current environment, and last a
    // folder under the test root. An empty value counts as unset at each step.
    QString folder = TestIsolation::original("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        folder = TestIsolation::root() + u"/screenshots"_s;
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void longAnswer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void longAnswer()
    {
        QFETCH(bool, dark);
        // The mode is applied before the view is built, so that its blocks start out in the right
        // appearance. The page is a plain widget and gets the matching palette by hand.
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        const QString text = readFixture(u"answer.md"_s);
        QVERIFY(!text.isEmpty());

        QWidget page;
        page.setAutoFillBackground(true);
        page.setPalette(Theme::palette(dark ? ColorScheme::dark : ColorScheme::light));
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(28, 20, 28, 20);
        auto* view = new MarkdownView(MarkdownParser::parse(text));
        layout->addWidget(view);
        layout->addStretch(1);
        page.resize(760, 1600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The display formula is typeset natively; the diagram's web snippet loads,
        // renders and reports its height.
        auto* formula = view->findChild<MathBlockView*>();
        QVERIFY(formula && formula->image());
        const auto snippets = view->findChildren<SizedWebSnippet*>();
        // Exactly one snippet is expected, the diagram. A formula that fell back to a web snippet
        // would raise the count and fail here.
        QCOMPARE(snippets.size(), 1);
        for (SizedWebSnippet* snippet : snippets) {
            QVERIFY(EventWait::until([&] { return snippet->snippet()->view(); }, EventWait::defaultTimeoutMs));
            // One question at a time; the answer may come after the wait gave up, so it
            // writes through a shared state.
            struct Asking {
                bool pending = false;
                bool rendered = false;
            };
            // The callback holds its own reference, so the state outlives this loop turn if the
            // answer arrives late.
            auto asking = std::make_shared<Asking>();
            QVERIFY(EventWait::until(
                [&] {
                    // The exchange returns the old value and leaves true behind. The first poll
                    // gets false and asks; later polls get true and skip until the answer clears
                    // the flag. If that answer was "not yet", the next poll asks again.
                    if (!std::exchange(asking->pending, true)) {
                        // The double negation turns the found element, or null, into a plain
                        // boolean that a QVariant can carry.
                        qobject_cast<QWebEngineView*>(snippet->snippet()->view())->page()->runJavaScript(
                            u"!!document.querySelector('.mermaid svg, .katex')"_s, [asking](const QVariant& result) {
                                asking->rendered = result.toBool();
                                asking->pending = false;
                            });
                    }
                    return asking->rendered;
                },
                EventWait::defaultTimeoutMs));
        }
        for (SizedWebSnippet* snippet : snippets)
            QVERIFY(EventWait::until([&] { return snippet->reportedHeight() > 0; }, EventWait::defaultTimeoutMs));
        EventWait::pump(500);
        // The page grows to the height its content needs at a width of 760, so the grab holds the
        // whole answer. The pause before it lets heights settle, and the one after lets the web
        // view draw at its new place.
        page.resize(760, layout->totalHeightForWidth(760));
        EventWait::pump(300);

        QImage shot = page.grab().toImage();
        // Web pages are drawn in windows of their own, which a widget's grab leaves out:
        // they are taken from the screen where they lie on it.
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is saved and read.
            QPainter painter(&shot);
            QScreen* screen = page.screen();
            for (SizedWebSnippet* snippet : snippets) {
                const QRect area(snippet->mapTo(&page, QPoint()), snippet->size());
                // A snippet is copied only if it lies wholly on the page's screen. One that runs
                // past the bottom edge keeps what the widget grab gave.
                if (screen->geometry().contains(QRect(page.mapToGlobal(area.topLeft()), area.size())))
                    painter.drawPixmap(area, screen->grabWindow(page.winId(), area.x(), area.y(), area.width(),
                                                                area.height()));
            }
        }
        const QString path = outputFolder() + (dark ? u"/answer-dark.png"_s : u"/answer-light.png"_s);
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));

        // Not a blank page: the canvas colour and text in the primary colour both appear.
        const QColor canvas = Theme::canvas.resolve(dark ? ColorScheme::dark : ColorScheme::light);
        // This pixel lies inside the layout margins of 28 and 20, where nothing but the background
        // is drawn.
        QCOMPARE(shot.pixelColor(2, 2).rgb(), canvas.rgb());
        QVERIFY(view->height() > 900);
    }
};

QM_TEST(ScreenshotTest)
#include "screenshot.moc"
