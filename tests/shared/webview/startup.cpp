#include "TestRegistry.h"

#include "RedOnScreen.h"

#include "EventWait.h"
#include "platform/RuntimeFolder.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/text/MarkdownParser.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"
#include "shared/webview/WebEngineLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString maps(qint64 pid)
{
    QFile file(u"/proc/%1/maps"_s.arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The engine's helper processes among the children of `pid`. Other children (the probe of
// the login shell's environment at start) come and go with the machine's load.
QStringList engineHelpers(qint64 pid)
{
    QStringList names;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile status(u"/proc/"_s + entry + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (text.contains(u"\nPPid:\t%1\n"_s.arg(pid)) && text.section(u'\n', 0, 0).contains(u"WebEngine"_s))
            names << text.section(u'\n', 0, 0);
    }
    return names;
}

} // namespace

// The web engine is opened only when a web view is about to be shown.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void applicationStartsWithoutTheEngine()
    {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // Written after the window's first paint: what that paint let go has begun by then.
        QTemporaryDir marks;
        const QString mark = marks.filePath(u"mark"_s);
        env.insert(u"QUILLMERE_STARTUP_MARK"_s, mark);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QString::fromUtf8(QUILLMERE_APP), {});
        QVERIFY(app.waitForStarted(-1));
        const QString socket = RuntimeFolder::path().value_or(QString()) + u"/instance.socket"_s;
        QVERIFY(QTest::qWaitFor(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(socket);
                return probe.waitForConnected(200);
            },
            EventWait::defaultTimeoutMs));
        // Its window is up and the event loop idles. A second alone after the socket was up
        // proved nothing on a loaded machine, where the window could still be unpainted.
        QVERIFY2(EventWait::until([&] { return QFileInfo(mark).size() > 0; }), "the window was never painted");
        QTest::qWait(1000);
        const QString mapped = maps(app.processId());
        const QStringList helpers = engineHelpers(app.processId());
        app.kill();
        app.waitForFinished(-1);

        QVERIFY(!mapped.isEmpty());
        QVERIFY(mapped.contains(u"libQt6Widgets"_s));
        QVERIFY2(!mapped.contains(u"libQt6WebEngine"_s), "the engine was loaded at start");
        QVERIFY(!mapped.contains(u"libquillmere_web"_s));
        // The PDF library is the preview helper's alone.
        QVERIFY2(!mapped.contains(u"libQt6Pdf"_s), "the PDF library was loaded at start");
        // Nor Qt Network: the cloud's first request opens it.
        QVERIFY2(!mapped.contains(u"libQt6Network"_s) && !mapped.contains(u"libquillmere_http"_s),
                 "Qt Network was loaded at start");
        // Nor the image plugins: every icon at start is drawn from our own SVG files.
        QVERIFY2(!mapped.contains(u"/imageformats/"_s), "an image plugin was loaded at start");
        // Nor the GL driver: a context made at start would load it for every session.
        QVERIFY2(!mapped.contains(u"_dri.so"_s) && !mapped.contains(u"libGLX_"_s), "a GL context was made at start");
        QVERIFY2(helpers.isEmpty(), qPrintable(helpers.join(u',')));
    }

    // This test program links no engine: the module brings it in for the first diagram.
    void firstDiagramOpensTheModule()
    {
        const qint64 self = QCoreApplication::applicationPid();
        QVERIFY(!maps(self).contains(u"libQt6WebEngineCore"_s));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::idle);
        QVERIFY(!QOpenGLContext::globalShareContext());

        MarkdownView view(MarkdownParser::parse(u"```mermaid\ngraph TD\n  A --> B\n```"_s));
        view.resize(500, 400);
        view.show();
        auto* block = qobject_cast<MermaidBlock*>(view.blockView(0));
        QVERIFY(block && block->diagram());
        // The frame is there at once, at the diagram's first height, before the engine is.
        QVERIFY(!block->diagram()->snippet()->view());
        QCOMPARE(block->diagram()->height(), int(MermaidBlock::initialHeight));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::loading);

        QVERIFY(EventWait::until([&] { return block->diagram()->reportedHeight() > 0; }, EventWait::defaultTimeoutMs));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::ready);
        // The engine draws through it; the module made it before the first view.
        QVERIFY(QOpenGLContext::globalShareContext());
        QVERIFY(!block->showsSource());
        const QString mapped = maps(self);
        QVERIFY(mapped.contains(u"libQt6WebEngineCore"_s));
        QVERIFY(mapped.contains(u"libquillmere_web.so"_s));
    }

    // The shared GL context was made late, when the engine opened: a page still reaches the
    // screen in a window made after that.
    void pageReachesTheScreen()
    {
        QWidget window;
        window.setStyleSheet(u"background: white"_s);
        window.resize(480, 240);
        const auto kind = WebSnippetKind::html(u"<div style='background:#ff0000;width:300px;height:100px'></div>"_s);
        auto* snippet = new WebSnippet(kind, false, &window);
        snippet->resize(480, 240);
        bool reported = false;
        connect(snippet, &WebSnippet::heightReported, snippet, [&] { reported = true; });
        window.show();
        QVERIFY(EventWait::until([&] { return reported; }, EventWait::defaultTimeoutMs));
        QVERIFY(EventWait::until([&] { return redOnScreen(window) > 300 * 100 * 9 / 10; },
                                 EventWait::defaultTimeoutMs));
    }
};

QM_TEST(StartupTest)
#include "startup.moc"
