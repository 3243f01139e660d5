#include "shared/webview/WebEngineModule.h"

#include "webengine/BrowserProfile.h"
#include "webengine/EngineBrowserView.h"
#include "webengine/EngineLog.h"
#include "webengine/EngineSnippetView.h"
#include "webengine/PreviewProfile.h"
#include "webengine/SnippetProfile.h"

#include <QWebEngineUrlScheme>

namespace {

class EngineModule final : public WebEngineModule {
public:
    explicit EngineModule(const Host& host)
        : m_host(host)
    {
    }

    SnippetEngineView* createSnippetView(QWidget* parent, SnippetEngineView::Events events) override
    {
        return new EngineSnippetView(SnippetProfile::shared(m_host.snippetScheme, m_host.resolve),
                                     std::move(events), parent);
    }

    BrowserEngineView* createBrowserView(QWidget* parent, BrowserEngineView::Events events,
                                         BrowserEngineView::Profile profile) override
    {
        switch (profile) {
        case BrowserEngineView::Profile::preview:
            return new EngineBrowserView(PreviewProfile::server(m_host.previewStorage), std::move(events), parent);
        case BrowserEngineView::Profile::files:
            return new EngineBrowserView(PreviewProfile::files(m_host.fileScheme, m_host.resolveFile),
                                         std::move(events), parent, m_host.fileScheme);
        case BrowserEngineView::Profile::browser:
            break;
        }
        return new EngineBrowserView(BrowserProfile::shared(), std::move(events), parent);
    }

private:
    const Host& m_host;
};

void registerScheme(const QByteArray& name)
{
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme: its pages are ordinary web origins, which may not read file: URLs.
    // CORS-enabled so that the stylesheet's font requests are served.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

extern "C" Q_DECL_EXPORT WebEngineModule* quillmere_web_module(int interfaceVersion,
                                                                const WebEngineModule::Host* host)
{
    if (interfaceVersion != WebEngineModule::interfaceVersion || !host) {
        qCWarning(lcEngine) << "the web engine module was built for another interface:" << interfaceVersion;
        return nullptr;
    }
    // The engine takes schemes and its switches until its first profile exists; this runs
    // before any.
    static EngineModule* module = [host] {
        // Pages of one site share one page process: every snippet is of the snippet scheme's
        // one host, so a new formula or diagram starts no process of its own, and finds the
        // libraries already compiled there by the snippets still shown.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--process-per-site"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --process-per-site").trimmed());
        if (!host->snippetScheme.isEmpty())
            registerScheme(host->snippetScheme);
        if (!host->fileScheme.isEmpty())
            registerScheme(host->fileScheme);
        return new EngineModule(*host);
    }();
    return module;
}

static_assert(std::is_same_v<decltype(&quillmere_web_module), WebEngineModuleEntry>);
