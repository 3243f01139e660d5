#pragma once

#include "webengine/SnippetSchemeHandler.h"

class QWebEngineProfile;

// The one browser profile of all web snippets: off the record (nothing written to disk),
// answering our own URL scheme, with local file access, pop-ups and downloads off.
// Made on first use and released when the application object goes away.
namespace SnippetProfile {

QWebEngineProfile* shared(const QByteArray& scheme, const SnippetSchemeHandler::Resolve& resolve);

} // namespace SnippetProfile
