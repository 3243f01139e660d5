#pragma once

#include "shared/webview/BrowserEngineView.h"
#include "shared/webview/ServedFile.h"
#include "shared/webview/SnippetEngineView.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The one boundary to the web engine. Only the module (libquillmere_web.so) links Qt
// WebEngine; the application opens it when the first web view is about to be shown
// (WebEngineLoader) and reaches it through this interface alone, so that a start that
// shows no web view never loads the engine.
class WebEngineModule {
public:
    // Raised whenever this interface or the types it passes change.
    static constexpr int interfaceVersion = 6;

    // What the module needs of the application: the snippet scheme (registered before the
    // module makes its first profile) and the file behind each of its addresses.
    struct Host {
        QByteArray snippetScheme;
        // The file to serve for an address of the scheme, or an empty text to refuse it.
        std::function<QString(const QUrl& url)> resolve;
        // The same for previewed files, opened by the application (which confines them to
        // their folder), and where the preview's persistent profile lives.
        QByteArray fileScheme;
        std::function<ServedFile(const QUrl& url)> openFile;
        QString previewStorage;
    };

    virtual ~WebEngineModule() = default;

    virtual SnippetEngineView* createSnippetView(QWidget* parent, SnippetEngineView::Events events) = 0;
    // Loads `url`, a snippet page, into a page that no view shows, for the next snippet view
    // that takes it (SnippetEngineView::takeSpare); an earlier spare goes. The spare follows
    // no navigation but its own load.
    virtual void prepareSpareSnippet(const QUrl& url) = 0;
    // Whether the spare from `url` is still loading or ready to be taken: false once taken,
    // replaced, or failed.
    virtual bool hasSpareSnippet(const QUrl& url) = 0;
    virtual BrowserEngineView* createBrowserView(QWidget* parent, BrowserEngineView::Events events,
                                                 BrowserEngineView::Profile profile) = 0;
};

// The module's one exported function: the module for this interface version, or null when
// the versions differ or the engine cannot start. `host` must outlive the module.
using WebEngineModuleEntry = WebEngineModule* (*)(int interfaceVersion, const WebEngineModule::Host* host);
inline constexpr char webEngineModuleEntryName[] = "quillmere_web_module";
