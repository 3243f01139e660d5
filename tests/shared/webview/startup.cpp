#include "TestRegistry.h"

#include "platform/RuntimeFolder.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/text/MarkdownParser.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"
#include "shared/webview/WebEngineLoader.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString maps(qint64 pid)
{
    QFile file(u"/proc/%1/maps"_s.arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The processes whose parent is `pid` (the engine's helpers are children of the app).
QStringList childProcesses(qint64 pid)
{
    QStringList names;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile status(u"/proc/"_s + entry + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (text.contains(u"\nPPid:\t%1\n"_s.arg(pid)))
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
            30000));
        // Its window is up and the event loop idles.
        QTest::qWait(1000);
        const QString mapped = maps(app.processId());
        const QStringList helpers = childProcesses(app.processId());
        app.kill();
        app.waitForFinished(-1);

        QVERIFY(!mapped.isEmpty());
        QVERIFY(mapped.contains(u"libQt6Widgets"_s));
        QVERIFY2(!mapped.contains(u"libQt6WebEngine"_s), "the engine was loaded at start");
        QVERIFY(!mapped.contains(u"libquillmere_web"_s));
        QVERIFY2(helpers.isEmpty(), qPrintable(helpers.join(u',')));
    }

    // This test program links no engine: the module brings it in for the first diagram.
    void firstDiagramOpensTheModule()
    {
        const qint64 self = QCoreApplication::applicationPid();
        QVERIFY(!maps(self).contains(u"libQt6WebEngineCore"_s));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::idle);

        MarkdownView view(MarkdownParser::parse(u"```mermaid\ngraph TD\n  A --> B\n```"_s));
        view.resize(500, 400);
        view.show();
        auto* block = qobject_cast<MermaidBlock*>(view.blockView(0));
        QVERIFY(block && block->diagram());
        // The frame is there at once, at the diagram's first height, before the engine is.
        QVERIFY(!block->diagram()->snippet()->view());
        QCOMPARE(block->diagram()->height(), int(MermaidBlock::initialHeight));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::loading);

        QTRY_VERIFY_WITH_TIMEOUT(block->diagram()->reportedHeight() > 0, 30000);
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::ready);
        QVERIFY(!block->showsSource());
        const QString mapped = maps(self);
        QVERIFY(mapped.contains(u"libQt6WebEngineCore"_s));
        QVERIFY(mapped.contains(u"libquillmere_web.so"_s));
    }
};

QM_TEST(StartupTest)
#include "startup.moc"
