/*
 * Draws the math corpus twice, once through MathRenderer and once through KaTeX in web snippets,
 * and saves both in one image with the source beside them. The first half of the test collects the
 * pictures in batches, waiting on the event loop until the web side has really rendered; the
 * second half lays them out row by row. The lists of native and web images follow the corpus
 * order, and that shared index is all that ties a row together.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "../MathCorpus.h"

#include "shared/math/MathRenderer.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Fonts.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// Where the sheet goes: QUILLMERE_SCREENSHOTS when set, else beside the test program in
// the build folder.
QString sheetPath()
{
    QString folder = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // Creates missing parent folders as well and does no harm when the folder exists; saving an
    // image would not create it.
    QDir().mkpath(folder);
    return folder + u"/math-sheet.png"_s;
}

// Asks the page itself whether KaTeX has put its element in. A snippet whose view is not a web
// engine view counts as not rendered, and the caller simply asks again until its own timeout.
bool katexRendered(SizedWebSnippet* snippet)
{
    auto* view = qobject_cast<QWebEngineView*>(snippet->snippet()->view());
    if (!view)
        return false;
    bool rendered = false;
    bool answered = false;
    // The call returns at once and the result comes later through the callback. The double
    // negation turns the element found, or null, into a plain boolean.
    view->page()->runJavaScript(u"!!document.querySelector('.katex')"_s, [&](const QVariant& result) {
        rendered = result.toBool();
        answered = true;
    });
    // The answer comes on the event loop; a page that does not answer is not rendered yet.
    EventWait::until([&] { return answered; }, 4000);
    return answered && rendered;
}

} // namespace

// The corpus set natively beside the web snippet's rendering of the same sources, for a
// person to compare; the test itself only checks that both sides were drawn.
class SheetTest : public QObject {
    Q_OBJECT
private slots:
    // Matches the false passed for dark below, so that both sides use light-mode colours.
    void initTestCase() { AppearanceMode(AppearanceMode::light).apply(); }

    void nativeBesideWeb()
    {
        const QStringList corpus = MathCorpus::load().inside;
        QVERIFY(!corpus.isEmpty());
        QList<QImage> native;
        QList<QImage> web;
        const int batch = 10;
        // Each batch has its own window, destroyed at the end of the pass, so at most ten web
        // views exist at a time.
        for (int start = 0; start < corpus.size(); start += batch) {
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            QList<SizedWebSnippet*> snippets;
            for (const QString& latex : corpus.mid(start, batch)) {
                // Has no parent yet; adding it to the layout hands it to the window, which deletes
                // it.
                auto* snippet = new SizedWebSnippet(WebSnippetKind::katex(latex), 44);
                layout->addWidget(snippet);
                snippets << snippet;
                const auto image = MathRenderer::image(latex, 17, true, false);
                QVERIFY2(image, qPrintable(latex));
                native << *image;
            }
            window.resize(560, 1150);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (SizedWebSnippet* snippet : snippets) {
                // The waits build on each other: the view must exist before its page can be asked,
                // and the reported height is awaited once the formula is there.
                QVERIFY(EventWait::until([&] { return snippet->snippet()->view(); }, EventWait::defaultTimeoutMs));
                QVERIFY(EventWait::until([&] { return katexRendered(snippet); }, EventWait::defaultTimeoutMs));
                QVERIFY(EventWait::until([&] { return snippet->reportedHeight() > 0; }, EventWait::defaultTimeoutMs));
            }
            EventWait::pump(300);
            // Grabbed while the window is still alive and only after all its snippets are ready,
            // because a late one could still move the others.
            for (SizedWebSnippet* snippet : snippets)
                web << snippet->grab().toImage();
        }

        const int sourceWidth = 380;
        const int nativeWidth = 520;
        const int webWidth = 560;
        const int gap = 10;
        int height = 40;
        // Must add up the same row heights as the painting loop, or the last rows fall off the
        // sheet. A native image 30 high beside a web one 44 high takes max(42, 44) + 10 = 54.
        // Grabbed images count device pixels, hence the division.
        for (int k = 0; k < corpus.size(); ++k)
            height += std::max(int(native[k].deviceIndependentSize().height()) + 12, web[k].height() / int(web[k].devicePixelRatio())) + gap;
        QImage sheet(sourceWidth + nativeWidth + webWidth, height, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.setFont(Fonts::ui(13, QFont::DemiBold));
        painter.drawText(QPoint(8, 24), u"Source"_s);
        painter.drawText(QPoint(sourceWidth, 24), u"Native"_s);
        painter.drawText(QPoint(sourceWidth + nativeWidth, 24), u"KaTeX"_s);
        painter.setFont(Fonts::mono(10));
        int y = 40;
        for (int k = 0; k < corpus.size(); ++k) {
            const int rowHeight = std::max(int(native[k].deviceIndependentSize().height()) + 12,
                                           web[k].height() / int(web[k].devicePixelRatio()));
            painter.setPen(QColor(90, 90, 90));
            // A formula's source may have no spaces to break at, so it may wrap between any two
            // characters.
            painter.drawText(QRect(8, y, sourceWidth - 16, rowHeight), Qt::TextWrapAnywhere | Qt::AlignVCenter, corpus[k]);
            painter.drawImage(QPointF(sourceWidth, y + (rowHeight - native[k].deviceIndependentSize().height()) / 2), native[k]);
            painter.drawImage(QPoint(sourceWidth + nativeWidth, y), web[k]);
            y += rowHeight + gap;
            painter.setPen(QColor(225, 225, 225));
            // y has already moved past the gap, so half of it back is midway between the rows.
            painter.drawLine(0, y - gap / 2, sheet.width(), y - gap / 2);
        }
        painter.end();
        const QString path = sheetPath();
        QVERIFY(sheet.save(path));
        qInfo("math sheet: %s", qPrintable(path));
        QCOMPARE(web.size(), corpus.size());
    }
};

QM_TEST(SheetTest)
#include "sheet.moc"
