#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The fixed addresses of the Quillmere cloud service.
namespace CloudConfig {

// The application's identity towards the desktop and the service: the scheme of the
// sign-in redirect ("<id>:/oauth/callback") and the service name of the stored tokens.
// Lower case, because browsers and the desktop's handler look-up fold URL schemes.
inline constexpr const char* bundleIdentifier = "app.quillmere.desktop";

// The name the app gives itself when it registers with the service and opens an MCP session.
inline constexpr const char* clientName = "Quillmere for Linux";

// The service's web origin unless QUILLMERE_CLOUD_HOST names another.
inline constexpr const char* defaultOrigin = "https://quillmere.app";

// The origin from an override text: empty gives the default; a bare "host[:port]" means
// https; a URL with a scheme keeps it when it is https, or http to a loopback host (a
// local fake in tests). Anything else, or a text with a path, query or user part, is
// ignored in favour of the default, so that tokens never travel in the clear.
QUrl originFrom(const QString& override);

// The same, but none for a non-empty text that is refused.
std::optional<QUrl> acceptedOrigin(const QString& override);

// The origin in use, read once from the environment on first use. A refused override is
// reported on stderr, since the app then talks to the real service.
QUrl origin();

// The MCP endpoint; its text is also the OAuth "resource" value.
QUrl mcp();

// The OAuth endpoints: authorization (opened in the browser), token, and dynamic client
// registration.
QUrl authorize();
QUrl token();
QUrl registration();

// The service's web site: its root page, and a project's page ("/?project=<id>", the id
// as given). None when the id does not form a valid address.
QUrl webRoot();
std::optional<QUrl> projectPage(const QString& projectID);

// The application's version as sent to the service, "0" when the app has none.
QString clientVersion();

} // namespace CloudConfig
