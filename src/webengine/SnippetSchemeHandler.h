#pragma once

#include "shared/webview/ServedFile.h"

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

// Serves one of our schemes: GET only, and only the files the application opens for an
// address (the snippet and WebLibs folders its map names, or a previewed file's folder);
// everything else is refused.
class SnippetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using Resolve = std::function<QString(const QUrl& url)>;
    using Open = std::function<ServedFile(const QUrl& url)>;

    SnippetSchemeHandler(Open open, QObject* parent);

    // Opens the plain file at the path that `resolve` gives.
    static Open byPath(Resolve resolve);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    static QByteArray mimeType(const QString& path);

private:
    Open m_open;
};
