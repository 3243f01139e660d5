#pragma once

#include "shared/webview/WebEngineModule.h"

#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <optional>

// Opens the web engine module when the first web view is about to be shown, once per
// process. Views draw their frame at once and ask for the module; they get it when it is
// up, or null when it cannot be had (missing, broken, refused), and then show their text
// fallbacks. Nothing here loads the engine before a view asks.
namespace WebEngineLoader {

enum class State { idle, loading, ready, failed };

// What the module is to serve (the snippet scheme of `host`, and the previewed-files scheme
// beside it), given before the first view asks. Loads nothing, and sets nothing that would
// make the application load the GL stack at its start.
void prepare(WebEngineModule::Host host);

State state();
// Once failed: whether it was the root refusal below, which the user can lift.
bool refusedAsRoot();
// The module once ready, else null.
WebEngineModule* module();

// Calls `done` with the module (or null when it failed) while `context` lives: at once
// when the outcome is known, else once loading, which starts on the next turn of the
// event loop so that the asking view is painted first, has ended.
void request(QObject* context, std::function<void(WebEngineModule* module)> done);

// A view that may soon show a web page is on screen: opens the engine's libraries (and the
// GL context it shares) on a worker, so that the first view does not wait for them. Starts
// no engine and makes no view; does nothing once loading began or when it would fail.
void preload();
// Whether a warm-up has ended.
bool preloaded();

// The file that is opened: QUILLMERE_WEB_MODULE when set (tests name a wrong one), else
// libquillmere_web.so beside the executable, one level up (the build tree), or in
// ../lib/quillmere.
QString modulePath();

// Whether the engine, once opened, would end the whole process because it runs as root with
// its sandbox on. The engine's sandbox is off when QTWEBENGINE_DISABLE_SANDBOX is set (to
// anything), or when its switches hold --no-sandbox: those come from
// QTWEBENGINE_CHROMIUM_FLAGS when that is set, else from the application's arguments after
// --webEngineArgs, and none otherwise. The variables are given unset as nullopt.
bool sandboxRefusesRoot(bool isRoot, const std::optional<QString>& disableSandbox,
                        const std::optional<QString>& chromiumFlags, const QStringList& arguments);

} // namespace WebEngineLoader
