#pragma once

#include "shared/text/WebSnippetKind.h"
#include "shared/websnippet/WebSnippetCoordinator.h"

#include <QPointer>
#include <QWidget>

class SnippetEngineView;
class WebEngineModule;

// A small transparent web view showing one formula, diagram or HTML fragment. The view is
// made only when the snippet is first shown, so snippets scrolled past never start one;
// until the web engine is up the snippet draws its placeholder ("Loading…" unless the
// holder gives another text). When the engine cannot be had, or the page's process dies,
// the snippet reports itself unavailable and its holder shows the text instead.
// The page's height reports arrive as heightReported; the holder decides the size.
class WebSnippet : public QWidget {
    Q_OBJECT
public:
    using Kind = WebSnippetKind;
    using Coordinator = WebSnippetCoordinator;

    explicit WebSnippet(Kind kind, bool dark = true, QWidget* parent = nullptr);

    const Kind& kind() const { return m_kind; }
    bool dark() const { return m_dark; }
    void setKind(Kind kind);
    void setDark(bool dark);

    // The page text for the current kind and appearance.
    QString page() const;
    static QString jsString(const QString& text);

    // The text drawn while the engine is on its way.
    void setPlaceholder(const QString& text);
    bool isUnavailable() const { return m_unavailable; }

    // The coordinator from the first show, the engine's view once the engine is up.
    QWidget* view() const;
    Coordinator* coordinator() const { return m_coordinator; }

signals:
    void heightReported(double height);
    // Sent once, on the next turn of the event loop after the engine failed this snippet.
    void unavailable();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachEngine(WebEngineModule* module);
    void becomeUnavailable();
    void loadPage();

    Kind m_kind;
    bool m_dark;
    QString m_placeholder;
    bool m_unavailable = false;
    SnippetEngineView* m_view = nullptr; // its widget is our child, made once the engine is up
    QPointer<QWidget> m_viewWidget; // what we lay out
    QPointer<QWidget> m_engineView; // the engine's own, inside it
    Coordinator* m_coordinator = nullptr;
};
