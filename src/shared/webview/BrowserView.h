#pragma once

#include "shared/webview/BrowserEngineView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class WebEngineModule;

// A web page in the application (a running app's preview, a file, a project's page): its
// address, title and load state. The engine view is made when the view is first shown;
// until the engine is up the view draws "Loading…", and when the engine cannot be had it
// says so and the address stays readable.
class BrowserView : public QWidget {
    Q_OBJECT
public:
    enum class LoadState { idle, loading, loaded, failed };
    Q_ENUM(LoadState)
    using Profile = BrowserEngineView::Profile;

    explicit BrowserView(QWidget* parent = nullptr);
    // Fixed for the view's life.
    explicit BrowserView(Profile profile, QWidget* parent = nullptr);

    // Loads the address (at once, or once the engine is up).
    void setUrl(const QUrl& url);
    void reload();
    // Stops loading; what has loaded stays.
    void stop();
    Profile profile() const { return m_profile; }

    QUrl url() const { return m_url; }
    QString title() const { return m_title; }
    LoadState loadState() const { return m_state; }
    bool isUnavailable() const { return m_unavailable; }

    // The engine's view once the engine is up.
    QWidget* view() const { return m_viewWidget ? m_engineView.data() : nullptr; }

signals:
    void urlChanged(const QUrl& url);
    void titleChanged(const QString& title);
    void loadStateChanged(BrowserView::LoadState state);
    void unavailable();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void attachEngine(WebEngineModule* module);
    void setLoadState(LoadState state);
    void becomeUnavailable();

    Profile m_profile = Profile::browser;
    QUrl m_url;
    QString m_title;
    LoadState m_state = LoadState::idle;
    bool m_requested = false;
    bool m_unavailable = false;
    BrowserEngineView* m_view = nullptr; // its widget is our child
    QPointer<QWidget> m_viewWidget; // what we lay out
    QPointer<QWidget> m_engineView; // the engine's own, inside it
};
