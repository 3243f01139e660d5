#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the snippet folder and the WebLibs folder, and nothing else: a path is taken
// apart into segments, "." and ".." are refused outright, and the file's canonical path
// (symbolic links resolved) must still lie inside the folder it was asked from.
class SnippetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The canonical path of the file that url names, or an empty text when the scheme
    // must not serve it (outside both folders, missing, not a plain file).
    static QString resolve(const QUrl& url);

    static QByteArray mimeType(const QString& path);
};
