#pragma once

class QWebEngineProfile;

// What every profile of ours refuses, whatever it shows: local files, new windows, the
// clipboard, screen capture, plug-ins, spell-checking and downloads.
namespace ProfilePolicy {

void restrict(QWebEngineProfile* profile);

} // namespace ProfilePolicy
