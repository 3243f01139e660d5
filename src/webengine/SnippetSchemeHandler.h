#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

// Serves our snippet scheme: GET only, and only the files the application's map names
// (the snippet folder and the WebLibs folder); everything else is refused.
class SnippetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using Resolve = std::function<QString(const QUrl& url)>;

    SnippetSchemeHandler(Resolve resolve, QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    static QByteArray mimeType(const QString& path);

private:
    Resolve m_resolve;
};
