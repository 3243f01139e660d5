#pragma once

#include "shared/webview/BrowserEngineView.h"

#include <QWebEngineView>

class QWebEngineProfile;

// A browser view's web view: an ordinary page on the browsers' own off-the-record profile,
// which does not answer our snippet scheme; new windows, dialogs and permissions refused.
class EngineBrowserView : public QWebEngineView, public BrowserEngineView {
    Q_OBJECT
public:
    EngineBrowserView(QWebEngineProfile* profile, Events events, QWidget* parent);

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    void reload() override { QWebEngineView::reload(); }
    QUrl url() const override { return QWebEngineView::url(); }
    QString title() const override { return QWebEngineView::title(); }

private:
    Events m_events;
};
