#include "shared/webview/WebEngineModule.h"

#include "webengine/BrowserProfile.h"
#include "webengine/EngineBrowserView.h"
#include "webengine/EngineLog.h"
#include "webengine/EngineSnippetView.h"
#include "webengine/PreviewProfile.h"
#include "webengine/SnippetProfile.h"

#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <utility>

namespace {

const char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine reads its switches from the environment once, when its first profile makes
// it start. Ours are added for that moment only: the programs the application starts
// later (agents, terminals) get the environment as it was.
class EngineSwitches {
public:
    EngineSwitches()
        : m_had(qEnvironmentVariableIsSet(kFlags))
        , m_before(qgetenv(kFlags))
    {
        // Pages of one site share one page process: every snippet is of the snippet scheme's
        // one host, so a new formula or diagram starts no process of its own, and finds the
        // libraries already compiled there by the snippets still shown.
        if (!m_before.contains("--process-per-site"))
            qputenv(kFlags, (m_before + " --process-per-site").trimmed());
    }

    // Called once a profile exists.
    void started()
    {
        if (std::exchange(m_restored, true))
            return;
        if (m_had)
            qputenv(kFlags, m_before);
        else
            qunsetenv(kFlags);
    }

private:
    bool m_had;
    QByteArray m_before;
    bool m_restored = false;
};

class EngineModule final : public WebEngineModule {
public:
    explicit EngineModule(const Host& host)
        : m_host(host)
    {
    }

    SnippetEngineView* createSnippetView(QWidget* parent, SnippetEngineView::Events events) override
    {
        QWebEngineProfile* profile = SnippetProfile::shared(m_host.snippetScheme, m_host.resolve);
        m_switches.started();
        return new EngineSnippetView(profile, std::move(events), parent);
    }

    void prepareSpareSnippet(const QUrl& url) override
    {
        EngineSnippetView::prepareSpare(SnippetProfile::shared(m_host.snippetScheme, m_host.resolve), url);
        m_switches.started();
    }

    bool hasSpareSnippet(const QUrl& url) override { return EngineSnippetView::hasSpare(url); }

    BrowserEngineView* createBrowserView(QWidget* parent, BrowserEngineView::Events events,
                                         BrowserEngineView::Profile profile) override
    {
        BrowserEngineView* view = nullptr;
        switch (profile) {
        case BrowserEngineView::Profile::preview:
            view = new EngineBrowserView(PreviewProfile::server(m_host.previewStorage), std::move(events), parent);
            break;
        case BrowserEngineView::Profile::files:
            view = new EngineBrowserView(PreviewProfile::files(m_host.fileScheme, m_host.openFile),
                                         std::move(events), parent, m_host.fileScheme);
            break;
        case BrowserEngineView::Profile::browser:
            view = new EngineBrowserView(BrowserProfile::shared(), std::move(events), parent);
            break;
        }
        m_switches.started();
        return view;
    }

private:
    const Host& m_host;
    EngineSwitches m_switches;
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
        if (!host->snippetScheme.isEmpty())
            registerScheme(host->snippetScheme);
        if (!host->fileScheme.isEmpty())
            registerScheme(host->fileScheme);
        return new EngineModule(*host);
    }();
    return module;
}

static_assert(std::is_same_v<decltype(&quillmere_web_module), WebEngineModuleEntry>);
