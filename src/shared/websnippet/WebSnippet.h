#pragma once

#include "shared/text/WebSnippetKind.h"
#include "shared/websnippet/WebSnippetCoordinator.h"

#include <QWidget>

class QWebEngineView;

// A small transparent web view showing one formula, diagram or HTML fragment. The view is
// made only when the snippet is first shown, so snippets scrolled past never start one.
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

    // Both none until the snippet is first shown.
    QWebEngineView* view() const { return m_view; }
    Coordinator* coordinator() const { return m_coordinator; }

signals:
    void heightReported(double height);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPage();

    Kind m_kind;
    bool m_dark;
    QWebEngineView* m_view = nullptr; // children, made on first show
    Coordinator* m_coordinator = nullptr;
};
