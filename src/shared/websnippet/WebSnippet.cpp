#include "shared/websnippet/WebSnippet.h"

#include "shared/text/SnippetHtml.h"

#include <QChildEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

WebSnippet::WebSnippet(Kind kind, bool dark, QWidget* parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_dark(dark)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WebSnippet::setKind(Kind kind)
{
    m_kind = std::move(kind);
    loadPage();
}

void WebSnippet::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    loadPage();
}

QString WebSnippet::page() const { return SnippetHtml::build(m_kind, m_dark); }

QString WebSnippet::jsString(const QString& text) { return SnippetHtml::jsString(text); }

void WebSnippet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_view)
        return;
    m_coordinator = new Coordinator(this);
    connect(m_coordinator, &Coordinator::heightChanged, this, &WebSnippet::heightReported);
    m_view = new QWebEngineView(this);
    m_view->setAttribute(Qt::WA_TranslucentBackground);
    m_coordinator->attach(m_view);
    // Input reaches the engine's own child widget, made later: watch the children as they come.
    m_view->installEventFilter(this);
    for (QObject* child : m_view->children())
        child->installEventFilter(this);
    layout()->addWidget(m_view);
    loadPage();
}

bool WebSnippet::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_view)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (m_coordinator)
            m_coordinator->noteUserInput();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WebSnippet::loadPage()
{
    if (m_view && m_coordinator)
        m_coordinator->load(m_view, page());
}
