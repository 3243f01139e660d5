#pragma once

class QWebEngineProfile;

// The one profile of all browser views: off the record, with downloads cancelled. Kept
// apart from the snippets' profile so that no page it shows can reach our scheme.
namespace BrowserProfile {

QWebEngineProfile* shared();

} // namespace BrowserProfile
