#pragma once

#include <QObject>
#include <QVariant>

// The one object a snippet page can reach over the web channel: the injected script hands
// it the bodies of the page's "size" messages. Kept apart from the coordinator so that a
// page sees nothing else of ours.
class SnippetSizeBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void report(const QVariant& body) { emit reported(body); }

signals:
    void reported(const QVariant& body);
};
