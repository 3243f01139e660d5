#include "TestRegistry.h"

#include "EventWait.h"
#include "shared/websnippet/WebSnippet.h"
#include "shared/webview/WebEngineLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString maps()
{
    QFile file(u"/proc/self/maps"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A view that may soon need the engine opens its libraries ahead, and nothing more.
class PreloadTest : public QObject {
    Q_OBJECT
private slots:
    void preloadOpensTheLibrariesButStartsNoEngine()
    {
        QVERIFY(!maps().contains(u"libquillmere_web.so"_s));
        WebEngineLoader::preload();
        WebEngineLoader::preload(); // asked again while under way: one warm-up
        QVERIFY(EventWait::until([] { return WebEngineLoader::preloaded(); }, EventWait::defaultTimeoutMs));
        const QString mapped = maps();
        QVERIFY(mapped.contains(u"libquillmere_web.so"_s));
        QVERIFY(mapped.contains(u"libQt6WebEngineCore"_s));
        // The context the engine shares with was made with them, for the GUI thread.
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared);
        QCOMPARE(shared->thread(), QCoreApplication::instance()->thread());
        // No engine runs until a view asks for one.
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::idle);
        QVERIFY(!WebEngineLoader::module());

        QWidget window;
        window.resize(480, 240);
        auto* snippet = new WebSnippet(WebSnippetKind::html(u"<p>Hello</p>"_s), false, &window);
        snippet->resize(480, 240);
        bool reported = false;
        connect(snippet, &WebSnippet::heightReported, snippet, [&] { reported = true; });
        window.show();
        QVERIFY(EventWait::until([&] { return reported; }, EventWait::defaultTimeoutMs));
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::ready);
        // Once the engine is up there is nothing left to warm.
        WebEngineLoader::preload();
        QCOMPARE(WebEngineLoader::state(), WebEngineLoader::State::ready);
    }
};

QM_TEST(PreloadTest)
#include "preload.moc"
