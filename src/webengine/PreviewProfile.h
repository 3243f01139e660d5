#pragma once

#include "webengine/SnippetSchemeHandler.h"

#include <QString>

class QWebEngineProfile;

// The profiles of the preview. "Preview" keeps the running app's cookies and storage in
// a folder of the application's, so that a sign-in to the app survives a restart; the
// files profile is off the record and answers only the previewed-files scheme. Neither
// reads file: URLs, opens windows or downloads. Made on first use and released when the
// application object goes away.
namespace PreviewProfile {

QWebEngineProfile* server(const QString& storage);
QWebEngineProfile* files(const QByteArray& scheme, const SnippetSchemeHandler::Open& open);

} // namespace PreviewProfile
