#include "shared/websnippet/WebSnippetCoordinator.h"

#include "platform/Launcher.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/WebLibs.h"
#include "shared/websnippet/WebLog.h"
#include "shared/webview/WebEngineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

std::chrono::milliseconds g_fileLifetime{10000};

} // namespace

WebSnippetCoordinator::WebSnippetCoordinator(QObject* parent)
    : QObject(parent)
{
}

SnippetEngineView* WebSnippetCoordinator::attach(WebEngineModule& module, QWidget* parent)
{
    // The view can outlive its coordinator while both are torn down: then it stays put.
    const QPointer self(this);
    SnippetEngineView::Events events;
    events.size = [self](const QVariant& body) {
        if (self)
            self->receiveSize(body);
    };
    events.navigate = [self](const QUrl& url, WebNavigation how, bool isMainFrame) {
        return self && self->decideNavigation(url, how, isMainFrame);
    };
    events.newWindow = [self](const QUrl& url, bool userInitiated) {
        if (self)
            self->newWindowRequested(url, userInitiated);
    };
    events.failed = [self] {
        if (self)
            emit self->failed();
    };
    events.drawn = [self](const QString& path, const QString& markup) {
        if (!self || !self->m_loaded || path != self->m_loadedPath)
            return;
        if (!self->m_drawsOverOnceDrawn.isEmpty())
            self->m_drawsOver = std::exchange(self->m_drawsOverOnceDrawn, {});
        emit self->drawingReported(*self->m_loaded, markup);
    };
    m_module = &module;
    return module.createSnippetView(parent, std::move(events));
}

namespace {

// The spare page on its way or loaded, by the page text it was written from. One for all
// snippets: the module keeps one.
struct SpareOnItsWay {
    QString page;
    QUrl url;
};

SpareOnItsWay& spareOnItsWay()
{
    static SpareOnItsWay spare;
    return spare;
}

} // namespace

void WebSnippetCoordinator::load(SnippetEngineView& view, const QString& html, const QString& shown,
                                 const Spare& spare)
{
    if (m_loaded == html)
        return;
    if (WebLibs::folder().isEmpty()) {
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcWeb) << "the WebLibs folder is missing: formulas and diagrams stay empty";
        return;
    }
    // A diagram of the look shown is drawn over the one shown, which stays meanwhile:
    // a new document would show nothing until it had drawn.
    if (spare.redraw && !m_drawsOver.isEmpty() && m_drawsOver == spare.page) {
        const QString tag = QString::number(++m_redraws);
        m_loaded = html;
        m_loadedPath = m_pagePath + u'#' + tag;
        view.runScript(spare.redraw(tag));
        return;
    }
    if (!SnippetFolder::ensure())
        return; // not marked as loaded: the next update tries again

    const bool spareFits = !spare.page.isEmpty() && shown.isEmpty() && m_module;
    SpareOnItsWay& onItsWay = spareOnItsWay();
    const bool taken = spareFits && onItsWay.page == spare.page && view.takeSpare(onItsWay.url);
    const QUrl url = taken ? std::exchange(onItsWay, {}).url : write(shown.isEmpty() ? html : shown);
    if (url.isEmpty())
        return; // not marked as loaded: the next update tries again
    m_loaded = html;
    m_pagePath = m_loadedPath = url.path();
    m_drawsOver.clear();
    // The library runs in it, unless it is a drawing shown as drawn.
    m_drawsOverOnceDrawn = shown.isEmpty() ? spare.page : QString();
    emit pageWritten(SnippetFolder::path() + u'/' + url.fileName());
    if (taken)
        view.runScript(spare.script);
    else
        view.load(url);
    if (spareFits)
        prepareSpare(spare.page);
}

void WebSnippetCoordinator::prepareSpare(const QString& page)
{
    SpareOnItsWay& onItsWay = spareOnItsWay();
    if (onItsWay.page == page && m_module->hasSpareSnippet(onItsWay.url))
        return;
    const QUrl url = write(page);
    if (url.isEmpty())
        return;
    onItsWay = {page, url};
    m_module->prepareSpareSnippet(url);
}

QUrl WebSnippetCoordinator::write(const QString& page)
{
    const QString path = QDir(SnippetFolder::path())
                             .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + u".html"_s);
    const QString document = u"<!DOCTYPE html><base href=\""_s + SnippetScheme::libsBase() + u"\">"_s + page;

    // A new name that nothing reads before the load below, for a page that lives seconds:
    // written in place, without waiting for the disk to confirm it (under load that took
    // tens of ms of the view's first show).
    QFile file(path);
    const QByteArray bytes = document.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        qCWarning(lcWeb) << "could not write a web snippet page" << path << file.errorString();
        return {};
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcWeb) << "could not write a web snippet page" << path << file.errorString();
        file.close();
        QFile::remove(path);
        return {};
    }
    file.close();
    QTimer::singleShot(g_fileLifetime, qApp, [path] {
        if (!QFile::remove(path) && QFile::exists(path))
            qCWarning(lcWeb) << "could not remove the web snippet page" << path;
    });
    return SnippetScheme::pageUrl(QFileInfo(path).fileName());
}

void WebSnippetCoordinator::receiveSize(const QVariant& body)
{
    double value = 0;
    switch (body.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        value = body.toDouble();
        break;
    case QMetaType::QString: {
        const QString name = body.toString();
        if (name == u"NaN"_s)
            value = std::nan("");
        else if (name == u"Infinity"_s)
            value = HUGE_VAL;
        else if (name == u"-Infinity"_s)
            value = -HUGE_VAL;
        else
            return;
        break;
    }
    default:
        return;
    }
    emit heightChanged(clampHeight(value));
}

double WebSnippetCoordinator::clampHeight(double value)
{
    if (std::isnan(value))
        return 24;
    return std::max(std::min(value, 2000.0), 24.0);
}

bool WebSnippetCoordinator::decideNavigation(const QUrl& url, WebNavigation how, bool isMainFrame)
{
    if (how == WebNavigation::linkClicked) {
        // The same window as the engine's own user activation; a scripted click opens
        // nothing, and neither kind moves the snippet.
        if (m_lastInput.isValid() && !m_lastInput.hasExpired(5000))
            openLink(url);
        else
            qCDebug(lcWeb) << "a snippet's link went without a click:" << url.scheme();
        return false;
    }
    // The page's own loads go ahead; the snippet itself never leaves our scheme, as a page
    // elsewhere would be handed the height channel's script too.
    if (isMainFrame && url.scheme() != QLatin1StringView(SnippetScheme::name)) {
        qCDebug(lcWeb) << "refused to move a snippet to" << url.scheme();
        return false;
    }
    return true;
}

void WebSnippetCoordinator::newWindowRequested(const QUrl& url, bool userInitiated)
{
    // No window is made; a link with a target still opens outside.
    if (userInitiated)
        openLink(url);
}

void WebSnippetCoordinator::openLink(const QUrl& url)
{
    if (Launcher::isOpenableUrl(url))
        Launcher::shared().openUrl(url);
}

void WebSnippetCoordinator::setFileLifetime(std::chrono::milliseconds lifetime) { g_fileLifetime = lifetime; }
