#pragma once

#include <QString>
#include <QUrl>

// The fixed addresses of the Quillmere cloud service.
namespace CloudConfig {

// The application's identity towards the desktop and the service: the scheme of the
// sign-in redirect ("<id>:/oauth/callback") and the service name of the stored tokens.
// Lower case, because browsers and the desktop's handler look-up fold URL schemes.
inline constexpr const char* bundleIdentifier = "app.quillmere.desktop";

// The service's web origin unless QUILLMERE_CLOUD_HOST names another.
inline constexpr const char* defaultOrigin = "https://quillmere.app";

// The origin from an override text: empty gives the default; a bare "host[:port]" means
// https; a URL with a scheme keeps it when it is https, or http to a loopback host (a
// local fake in tests). Anything else, or a text with a path, query or user part, is
// ignored in favour of the default, so that tokens never travel in the clear.
QUrl originFrom(const QString& override);

// The origin in use, read once from the environment on first use.
QUrl origin();

// The MCP endpoint; its text is also the OAuth "resource" value.
QUrl mcp();

} // namespace CloudConfig
