/*
 * Points the loader at a module file that is not there and checks that a diagram, an HTML preview,
 * a formula and a browser view fall back. The variable is set in initTestCase, before the first
 * view could ask for the engine. The views learn of the failure through the event loop, so each
 * check follows a wait.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "TestIsolation.h"
#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/LivePreviewBlock.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/math/MathBlockView.h"
#include "shared/text/MarkdownParser.h"
#include "shared/webview/BrowserView.h"
#include "shared/webview/WebEngineLoader.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Without the engine module every web view shows its text, and nothing breaks.
class MissingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("QUILLMERE_WEB_MODULE", QFile::encodeName(TestIsolation::root() + u"/nowhere/libquillmere_web.so"_s));
    }

    void webBlocksShowTheirText()
    {
        // The three parts become blocks 0, 1 and 2 of the view: diagram, preview and formula.
        const QString answer = u"```mermaid\ngraph TD\n  A --> B\n```\n\n```html\n<b>hi</b>\n```\n\n"
                               "$$\\color{red}{a}$$\n"_s;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new MarkdownView(MarkdownParser::parse(answer));
        layout->addWidget(view);
        auto* browser = new BrowserView;
        browser->setUrl(QUrl(u"http://127.0.0.1:1/"_s));
        layout->addWidget(browser);
        window.resize(500, 900);
        window.show();

        auto* diagram = qobject_cast<MermaidBlock*>(view->blockView(0));
        auto* preview = qobject_cast<LivePreviewBlock*>(view->blockView(1));
        auto* math = qobject_cast<MathBlockView*>(view->blockView(2));
        // A block of an unexpected type casts to null, which stops the test here before the
        // pointers are used.
        QVERIFY(diagram && preview && math);

        QVERIFY(EventWait::until([&] { return diagram->showsSource(); }, EventWait::defaultTimeoutMs));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::failed);
        // This failure has to stay distinct from the refusal to run as root, which ends in the
        // same state.
        QVERIFY(!WebEngineLoader::refusedAsRoot());
        QVERIFY(diagram->codeBlock() && diagram->codeBlock()->isVisible());
        // The source is shown without its fence lines and without the final newline.
        QCOMPARE(diagram->codeBlock()->code(), u"graph TD\n  A --> B"_s);
        QVERIFY(!diagram->toggleButton()->isVisible());

        QVERIFY(EventWait::until([&] { return !preview->showsPreview(); }, EventWait::defaultTimeoutMs));
        QVERIFY(preview->codeBlock() && preview->codeBlock()->isVisible());
        QVERIFY(!preview->previewButton()->isEnabled());

        // The label's pointer serves as the condition: it is null until the formula has fallen
        // back to text.
        QVERIFY(EventWait::until([&] { return math->sourceLabel(); }, EventWait::defaultTimeoutMs));
        QVERIFY(!math->snippet());
        QCOMPARE(math->sourceLabel()->text(), u"\\color{red}{a}"_s);
        // By default a QLabel guesses whether its text is markup; plain text shows the source as
        // it is.
        QCOMPARE(math->sourceLabel()->textFormat(), Qt::PlainText);

        // Being unavailable is what separates a missing engine from an address that merely fails
        // to load.
        QVERIFY(EventWait::until([&] { return browser->isUnavailable(); }, EventWait::defaultTimeoutMs));
        QCOMPARE(browser->loadState(), BrowserView::LoadState::failed);

        // Views made later learn it at once.
        MermaidBlock later(u"graph LR\n  X --> Y"_s);
        later.show();
        QVERIFY(EventWait::until([&] { return later.showsSource(); }, EventWait::defaultTimeoutMs));
    }
};

QM_TEST(MissingTest)
#include "missing.moc"
