#pragma once

#include "shared/webview/SnippetEngineView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;
class WebEngineModule;

// One per snippet web view, living as long as it: writes each page to its own file in
// the snippet folder and loads it through our scheme, takes the page's height reports,
// and sends clicked links outside instead of letting them navigate the snippet.
class WebSnippetCoordinator : public QObject {
    Q_OBJECT
public:
    explicit WebSnippetCoordinator(QObject* parent = nullptr);

    // A page that can be loaded ahead for every snippet of one look (`page`), shown with
    // the snippet's own content by running `script` in it. `redraw`, when given, is the
    // script that shows the content instead in a page of the same look that the view shows
    // already, once that page has drawn; its drawing reports will name `tag`.
    struct Spare {
        QString page;
        QString script;
        std::function<QString(const QString& tag)> redraw;
    };

    // Makes the engine's view of the snippet, its questions answered here.
    SnippetEngineView* attach(WebEngineModule& module, QWidget* parent);

    // Writes and loads the page unless this same text is already the loaded one. `shown`,
    // when given, is written in the page's place: the same page with its diagram drawn.
    // `spare`, when given, is taken instead of a new page once one was loaded ahead (and
    // one is then loaded ahead for the next snippet), unless `shown` is.
    void load(SnippetEngineView& view, const QString& html, const QString& shown = {}, const Spare& spare = {});

    // The text of the last page handed to the web view.
    const std::optional<QString>& loaded() const { return m_loaded; }

    // The body of a "size" message: a number sets the height, clamped to 24…2000
    // (NaN gives 24); anything else is ignored.
    void receiveSize(const QVariant& body);
    static double clampHeight(double value);

    // A link navigation counts as a click only shortly after the user pressed a button or
    // a key in the view: this engine also reports script navigations as link clicks.
    // A click opens outside; a scripted one opens nothing; and the snippet itself never
    // leaves our scheme.
    void noteUserInput() { m_lastInput.start(); }
    bool decideNavigation(const QUrl& url, WebNavigation how, bool isMainFrame);
    void newWindowRequested(const QUrl& url, bool userInitiated);

    // How long a page file stays after its load started (10 seconds).
    static void setFileLifetime(std::chrono::milliseconds lifetime);

signals:
    void heightChanged(double height);
    // The loaded page (its text as given to load) holds a drawn diagram with this markup.
    void drawingReported(const QString& page, const QString& markup);
    void pageWritten(const QString& path);
    // The page's process ended abnormally: the snippet shows nothing any more.
    void failed();

private:
    // The page's address once written to a file of its own, or an empty one.
    static QUrl write(const QString& page);
    void prepareSpare(const QString& page);

    // http, https and mailto go to the desktop's handler; everything else is dropped.
    void openLink(const QUrl& url);

    WebEngineModule* m_module = nullptr;
    std::optional<QString> m_loaded;
    // The loaded page's address path: a drawing sent by an earlier page is not this one's.
    // A drawing made over in the same page has the path followed by "#" and its tag.
    QString m_loadedPath;
    QString m_pagePath;
    int m_redraws = 0;
    // The look (its spare page's text) of the page shown, once that page is known to draw
    // over its diagram: loaded with the library, and drawn. Until it has drawn, pending.
    QString m_drawsOver;
    QString m_drawsOverOnceDrawn;
    QElapsedTimer m_lastInput;
};
