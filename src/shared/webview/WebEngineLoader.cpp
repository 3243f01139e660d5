#include "shared/webview/WebEngineLoader.h"

#include "core/failure/Failure.h"
#include "platform/AppFolders.h"
#include "platform/ModuleFile.h"
#include "shared/webview/FileScheme.h"
#include "shared/webview/WebViewLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QOpenGLContext>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

#include <exception>
#include <utility>

// Qt's hook for the context every other one shares with; the engine sets it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

using namespace Qt::StringLiterals;

namespace WebEngineLoader {

namespace {

struct Waiter {
    QPointer<QObject> context;
    std::function<void(WebEngineModule*)> done;
};

State g_state = State::idle;
bool g_refusedAsRoot = false;
WebEngineModule* g_module = nullptr;
WebEngineModule::Host g_host;
QList<Waiter> g_waiters;

QOpenGLContext* g_shareContext = nullptr;

enum class Preload { none, running, done };
Preload g_preload = Preload::none;
bool g_preloadDeferred = false;
// Since prepare(), at the application's start.
QElapsedTimer g_sinceStart;
// A warm-up asked for in the application's first seconds waits for their end: the start
// neither shares the processor with it nor carries its memory.
constexpr qint64 settleMs = 8000;

void releaseShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The engine's pages reach the screen through contexts shared with one global context. Qt
// makes it at the application's start when asked to (Qt::AA_ShareOpenGLContexts), which
// loads the GL driver in every session; it only has to exist before the engine is opened
// and before a window that shows a page makes its own context, so it is made here.
void ensureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return; // a program that links the engine itself had it made at its start
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    if (!g_shareContext->create()) {
        qCWarning(lcWebView) << "no OpenGL context to share with the web engine: it draws without the GPU";
        delete std::exchange(g_shareContext, nullptr);
        return;
    }
    qt_gl_set_global_share_context(g_shareContext);
    // Post routines run last-added first: the engine's profiles, made later, go before it.
    qAddPostRoutine(releaseShareContext);
}

// On a worker: the share context made (see ensureShareContext) and moved to the GUI thread,
// or null when none was made here.
QOpenGLContext* warmUp(const QString& path, QThread* gui)
{
    QOpenGLContext* context = nullptr;
    if (!QOpenGLContext::globalShareContext() && QOpenGLContext::supportsThreadedOpenGL()) {
        context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (context->create()) {
            // Before the engine's library, whose start-up code looks for it.
            qt_gl_set_global_share_context(context);
            context->moveToThread(gui);
        } else {
            delete std::exchange(context, nullptr);
        }
    }
    // Opened again on the GUI thread, where a failure is reported; this one stays loaded.
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    library.load();
    return context;
}

std::optional<QString> environmentValue(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

// The engine's switches hold `name` the way its own parser reads them: "--name" or "-name",
// with or without "=value", and none after a lone "--".
bool hasSwitch(const QStringList& switches, QStringView name)
{
    for (const QString& argument : switches) {
        if (argument == u"--")
            return false;
        QStringView key(argument);
        if (key.startsWith(u"--"))
            key = key.mid(2);
        else if (key.startsWith(u'-'))
            key = key.mid(1);
        else
            continue;
        if (key.left(key.indexOf(u'=')) == name)
            return true;
    }
    return false;
}

bool refusesRoot()
{
    return sandboxRefusesRoot(geteuid() == 0, environmentValue("QTWEBENGINE_DISABLE_SANDBOX"),
                              environmentValue("QTWEBENGINE_CHROMIUM_FLAGS"), QCoreApplication::arguments());
}

WebEngineModule* open()
{
    if (refusesRoot()) {
        qCWarning(lcWebView) << "web views show their text instead: the web engine's sandbox refuses to run as"
                                " root, and would end Quillmere; QTWEBENGINE_DISABLE_SANDBOX=1 turns the sandbox off";
        g_refusedAsRoot = true;
        return nullptr;
    }
    const QString path = modulePath();
    if (path.isEmpty()) {
        qCWarning(lcWebView) << "the web engine module was not found: web views show their text instead";
        return nullptr;
    }
    ensureShareContext();
    QLibrary library(path);
    // The engine cannot be unloaded once it ran.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        qCWarning(lcWebView) << "could not open the web engine module:" << library.errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<WebEngineModuleEntry>(library.resolve(webEngineModuleEntryName));
    if (!entry) {
        qCWarning(lcWebView) << "the web engine module has no entry:" << path;
        return nullptr;
    }
    try {
        WebEngineModule* module = entry(WebEngineModule::interfaceVersion, &g_host);
        if (!module)
            qCWarning(lcWebView) << "the web engine module refused to start:" << path;
        return module;
    } catch (...) {
        Failure::log(std::current_exception(), lcWebView(), u"the web engine module failed to start"_s);
    }
    return nullptr;
}

void finishLoading()
{
    QElapsedTimer clock;
    clock.start();
    g_module = open();
    g_state = g_module ? State::ready : State::failed;
    qCDebug(lcWebView) << "web engine module" << (g_module ? "ready" : "unavailable") << "after"
                       << clock.elapsed() << "ms";
    // A callback may ask for more views: work on a list of our own.
    const QList<Waiter> waiters = std::exchange(g_waiters, {});
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.done(g_module);
    }
}

void warmUpOnWorker(const QString& path)
{
    g_preload = Preload::running;
    auto* watcher = new QFutureWatcher<QOpenGLContext*>(qApp);
    QObject::connect(watcher, &QFutureWatcher<QOpenGLContext*>::finished, qApp, [watcher] {
        watcher->deleteLater();
        if (QOpenGLContext* context = watcher->result()) {
            g_shareContext = context;
            qAddPostRoutine(releaseShareContext);
        }
        g_preload = Preload::done;
        qCDebug(lcWebView) << "web engine libraries opened ahead of the first view";
        if (g_state == State::loading)
            finishLoading();
    });
    watcher->setFuture(QtConcurrent::run(&warmUp, path, qApp->thread()));
}

// The module's file when a warm-up could help, else empty (open() reports why).
QString warmUpPath()
{
    if (g_preload != Preload::none || refusesRoot())
        return {};
    return modulePath();
}

} // namespace

void prepare(WebEngineModule::Host host)
{
    g_sinceStart.start();
    g_host = std::move(host);
    g_host.fileScheme = QByteArray(FileScheme::name);
    g_host.openFile = &FileScheme::open;
    g_host.previewStorage = QDir(AppFolders::support()).filePath(u"Preview"_s);
}

State state() { return g_state; }

bool refusedAsRoot() { return g_refusedAsRoot; }

WebEngineModule* module() { return g_module; }

void request(QObject* context, std::function<void(WebEngineModule*)> done)
{
    if (g_state == State::ready || g_state == State::failed) {
        done(g_module);
        return;
    }
    g_waiters.append({context, std::move(done)});
    if (g_state == State::idle) {
        g_state = State::loading;
        // The libraries open on a worker while the GUI goes on; a warm-up under way ends first.
        if (g_preload == Preload::running)
            return;
        if (const QString path = warmUpPath(); !path.isEmpty())
            warmUpOnWorker(path);
        else
            QTimer::singleShot(0, qApp, &finishLoading);
    }
}

void preload()
{
    if (g_state != State::idle)
        return;
    const QString path = warmUpPath();
    if (path.isEmpty())
        return;
    const qint64 since = g_sinceStart.isValid() ? g_sinceStart.elapsed() : settleMs;
    if (since < settleMs) {
        if (!std::exchange(g_preloadDeferred, true)) {
            QTimer::singleShot(settleMs - since, Qt::PreciseTimer, qApp, [] {
                g_preloadDeferred = false;
                preload();
            });
        }
        return;
    }
    warmUpOnWorker(path);
}

bool preloaded() { return g_preload == Preload::done; }

bool sandboxRefusesRoot(bool isRoot, const std::optional<QString>& disableSandbox,
                        const std::optional<QString>& chromiumFlags, const QStringList& arguments)
{
    if (!isRoot || disableSandbox)
        return false;
    QStringList switches;
    if (chromiumFlags) {
        switches = chromiumFlags->split(u' ', Qt::SkipEmptyParts);
    } else {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (arguments[i].compare(u"--webEngineArgs", Qt::CaseInsensitive) == 0) {
                switches = arguments.mid(i + 1);
                break;
            }
        }
    }
    return !hasSwitch(switches, u"no-sandbox");
}

QString modulePath() { return moduleFile("QUILLMERE_WEB_MODULE", u"libquillmere_web.so"_s); }

} // namespace WebEngineLoader
