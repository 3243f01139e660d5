#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The one object a snippet page can reach over the web channel: the injected script hands
// it the bodies of the page's "size" messages, and the markup of a diagram once drawn. Kept
// apart from the coordinator so that a page sees nothing else of ours.
class SnippetSizeBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void report(const QVariant& body) { emit reported(body); }
    Q_INVOKABLE void drawn(const QString& path, const QString& markup) { emit drawingReported(path, markup); }

signals:
    void reported(const QVariant& body);
    void drawingReported(const QString& path, const QString& markup);
};
