/*
 * Checks how framed blocks for mermaid and preview fences behave inside a real window. Each test
 * builds a block, hands it to windowWith, waits until the window is exposed, then clicks the
 * block's buttons and reads its state back. The child views are compared by pointer, so a block
 * that rebuilt its web page on a mode change would fail even if it looked right. The backing test
 * goes further and reads a pixel from a grab of the window.
 */
#include "TestRegistry.h"

#include "EventWait.h"

#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/LivePreviewBlock.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Card.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The framed blocks of diagram and preview fences, in a window of either appearance.
class BlocksTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<QWidget> windowWith(QWidget* block, ColorScheme scheme)
    {
        // The window becomes the block's parent and so its owner. Callers keep a raw block
        // pointer, which stays valid only while the returned window lives.
        auto window = std::make_unique<QWidget>();
        Appearance::force(window.get(), scheme);
        auto* layout = new QVBoxLayout(window.get());
        block->setParent(window.get());
        layout->addWidget(block);
        // The stretch takes the spare height of the 500-pixel window, so the block sits at the
        // top.
        layout->addStretch();
        window->resize(420, 500);
        window->show();
        return window;
    }

private slots:
    void mermaidShowsTheDiagramFirstAndFlipsToSource()
    {
        const QString source = u"graph TD\n  A --> B"_s;
        auto* block = new MermaidBlock(source);
        auto window = windowWith(block, ColorScheme::dark);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(block->diagram() && block->diagram()->isVisible());
        // The code view does not exist until the source is first asked for, hence the null check
        // here and the non-null one after the click.
        QVERIFY(!block->codeBlock());
        QCOMPARE(block->toggleButton()->text(), u"Source"_s);
        QCOMPARE(block->diagram()->initialHeight(), 160.0);
        QVERIFY(block->diagram()->snippet()->dark());
        QCOMPARE(block->diagram()->snippet()->kind(), WebSnippetKind::mermaid(source));

        SizedWebSnippet* diagram = block->diagram();
        // The spy is attached only once the web view exists. From then on it counts page writes,
        // and a count of 0 after two clicks shows that flipping there and back wrote no page.
        QVERIFY(EventWait::until([&] { return diagram->snippet()->view(); }, EventWait::defaultTimeoutMs));
        QSignalSpy written(diagram->snippet()->coordinator(), &WebSnippetCoordinator::pageWritten);
        QTest::mouseClick(block->toggleButton(), Qt::LeftButton);
        QVERIFY(block->showsSource());
        QVERIFY(block->codeBlock() && block->codeBlock()->isVisible());
        QVERIFY(!diagram->isVisible());
        QCOMPARE(block->codeBlock()->code(), source);
        QCOMPARE(block->codeBlock()->language(), u"mermaid"_s);
        QCOMPARE(block->toggleButton()->text(), u"Diagram"_s);

        // Back to the same diagram, not a new page.
        QTest::mouseClick(block->toggleButton(), Qt::LeftButton);
        QCOMPARE(block->diagram(), diagram);
        QVERIFY(diagram->isVisible());
        QCOMPARE(written.size(), 0);

        // Streaming source reaches both views and keeps the choice.
        block->setSource(source + u"\n  B --> C"_s);
        // There is no wait between setSource and this check, so the page must be written before
        // setSource returns. The count goes from 0 to 1 because the spy has seen nothing before.
        QCOMPARE(written.size(), 1);
        // The code view is hidden at this point but must still take the new source, or the next
        // flip would show old text.
        QCOMPARE(block->codeBlock()->code(), source + u"\n  B --> C"_s);
        QVERIFY(!block->showsSource());
    }

    void previewBacking_data()
    {
        // The column "white" holds the expected backing: true for html in both appearances, false
        // for svg, which sits on the theme's canvas. The upper-case "SVG" row checks that the
        // language is matched without regard to case.
        QTest::addColumn<QString>("language");
        // The scheme travels as an int and is cast back in the test, so the enum needs no metatype
        // of its own.
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("white");
        QTest::newRow("html, dark") << "html" << int(ColorScheme::dark) << true;
        QTest::newRow("html, light") << "html" << int(ColorScheme::light) << true;
        QTest::newRow("svg, dark") << "svg" << int(ColorScheme::dark) << false;
        QTest::newRow("SVG, light") << "SVG" << int(ColorScheme::light) << false;
    }

    void previewBacking()
    {
        QFETCH(QString, language);
        QFETCH(int, scheme);
        QFETCH(bool, white);
        auto* block = new LivePreviewBlock(u"<b>hi</b>"_s, language);
        auto window = windowWith(block, ColorScheme(scheme));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(block->showsPreview());
        QVERIFY(block->previewButton()->isChecked());
        QCOMPARE(block->snippet()->initialHeight(), 120.0);

        // Inside the card's 6-pixel padding, the backing is what shows.
        const QImage shot = window->grab().toImage();
        // The probe lies halfway across the card and 3 pixels below its top edge, inside the
        // padding and clear of the content. A grab is measured in device pixels, so the point is
        // scaled: at a ratio of 2, (210, 15) is read at (420, 30).
        const QPoint at = block->previewCard()->mapTo(window.get(), QPoint(block->previewCard()->width() / 2, 3));
        const QColor probe = shot.pixelColor(at * shot.devicePixelRatio());
        // Lightness runs from 0 to 255. White needs more than 240, while the canvas may differ by
        // up to 11, which leaves room for small drawing differences.
        if (white) {
            QVERIFY2(probe.lightness() > 240, qPrintable(probe.name()));
        } else {
            const QColor canvas = Theme::canvas.resolve(ColorScheme(scheme));
            QVERIFY2(qAbs(probe.lightness() - canvas.lightness()) < 12, qPrintable(probe.name()));
        }
        // Text on the white backing is drawn dark in either appearance; SVG follows it.
        QCOMPARE(block->snippet()->snippet()->dark(), !white && ColorScheme(scheme) == ColorScheme::dark);
    }

    void previewSwitchesToCodeAndBack()
    {
        auto* block = new LivePreviewBlock(u"<svg width='10' height='10'></svg>"_s, u"svg"_s);
        auto window = windowWith(block, ColorScheme::light);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Kept to prove that the round trip through the code view returns the same snippet object.
        SizedWebSnippet* snippet = block->snippet();
        QTest::mouseClick(block->codeButton(), Qt::LeftButton);
        QVERIFY(!block->showsPreview());
        QVERIFY(block->codeBlock() && block->codeBlock()->isVisible());
        QCOMPARE(block->codeBlock()->language(), u"svg"_s);
        QVERIFY(!block->previewCard()->isVisible());
        QTest::mouseClick(block->previewButton(), Qt::LeftButton);
        QVERIFY(block->showsPreview());
        QCOMPARE(block->snippet(), snippet);
        QVERIFY(!block->codeBlock()->isVisible());
    }
};

QM_TEST(BlocksTest)
#include "blocks.moc"
