/*
 * Brings a snippet to the screen in stages: the first show makes the coordinator and asks for the
 * engine, the engine's arrival makes the view, and a change of kind or appearance builds the page
 * text anew and hands it to the coordinator. Until the view exists such changes are only stored,
 * and attachEngine's call of loadPage picks them up. Drawings reported by a diagram's page are
 * kept under its text, where later loads look for them. A failure removes the view for the rest of
 * the snippet's life.
 */
#include "shared/websnippet/WebSnippet.h"

#include "shared/text/SnippetHtml.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/DiagramDrawings.h"
#include "shared/webview/WebEngineLoader.h"

#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>

WebSnippet::WebSnippet(Kind kind, bool dark, QWidget* parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_dark(dark)
    , m_placeholder(tr("Loading…"))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WebSnippet::setKind(Kind kind)
{
    m_kind = std::move(kind);
    // The old kind need not be compared here: the coordinator ignores a page text it has already
    // loaded.
    loadPage();
}

void WebSnippet::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    loadPage();
}

namespace {

// The colours follow the flag passed in, not the widget's own scheme, so a snippet can be dark in
// a light window.
SnippetHtml::Look look(bool dark)
{
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    const auto css = [scheme](const ThemeColor& colour) { return colour.resolve(scheme).name(); };
    SnippetHtml::Look look;
    look.fontFamily = Fonts::uiFamily();
    look.text = css(Theme::text);
    look.subtle = css(Theme::subtle);
    // Diagrams are shown in a code card.
    look.backdrop = css(Theme::codeBackground);
    look.fill = css(Theme::raised);
    look.border = css(Theme::border);
    look.accent = css(Theme::accentAlt);
    return look;
}

} // namespace

QString WebSnippet::page() const { return SnippetHtml::build(m_kind, m_dark, look(m_dark)); }

QString WebSnippet::jsString(const QString& text) { return SnippetHtml::jsString(text); }

void WebSnippet::setPlaceholder(const QString& text)
{
    m_placeholder = text;
    update();
}

// The guarded m_viewWidget becomes null when the widget is deleted, so it tells whether the view
// still exists; the plain m_view could not.
QWidget* WebSnippet::view() const { return m_viewWidget ? m_engineView.data() : nullptr; }

void WebSnippet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The coordinator's presence also marks that the engine was asked for, so hiding and showing
    // again sends no second request.
    if (m_coordinator || m_unavailable)
        return;
    m_coordinator = new Coordinator(this);
    connect(m_coordinator, &Coordinator::heightChanged, this, &WebSnippet::heightReported);
    connect(m_coordinator, &Coordinator::failed, this, &WebSnippet::becomeUnavailable);
    // Only diagrams are kept: another page could post any markup as its drawing.
    connect(m_coordinator, &Coordinator::drawingReported, this, [this](const QString& page, const QString& markup) {
        if (m_kind.kind == Kind::Case::mermaid)
            DiagramDrawings::keep(page, markup);
    });
    WebEngineLoader::request(this, [this](WebEngineModule* module) { attachEngine(module); });
}

void WebSnippet::attachEngine(WebEngineModule* module)
{
    if (!module) {
        becomeUnavailable();
        return;
    }
    m_view = m_coordinator->attach(*module, this);
    m_viewWidget = m_view->widget();
    m_engineView = m_view->view();
    // Input reaches the engine's own child widget, made later: watch the children as they come.
    m_engineView->installEventFilter(this);
    // Children made before the filter was installed sent their ChildAdded unseen and are caught up
    // with here.
    for (QObject* child : m_engineView->children())
        child->installEventFilter(this);
    layout()->addWidget(m_viewWidget);
    loadPage();
}

void WebSnippet::becomeUnavailable()
{
    if (m_unavailable)
        return;
    // Set first, so that a repeated failure report returns above and the signal is queued only
    // once.
    m_unavailable = true;
    // Deleting null is harmless when the engine never came. The guarded pointers clear themselves,
    // but m_view has to be cleared by hand.
    delete m_viewWidget.data();
    m_view = nullptr;
    update();
    // The holder swaps its views around; not from inside our own show or the engine's call.
    QMetaObject::invokeMethod(this, &WebSnippet::unavailable, Qt::QueuedConnection);
}

void WebSnippet::paintEvent(QPaintEvent*)
{
    if (m_viewWidget || m_unavailable || m_placeholder.isEmpty())
        return;
    QPainter p(this);
    p.setFont(Fonts::ui(12));
    p.setPen(Theme::subtle.resolve(this));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}

bool WebSnippet::eventFilter(QObject* watched, QEvent* event)
{
    // Events are only observed here: the base class's answer lets them go on to their target.
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_engineView)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // Restarts the 5 second window in which the coordinator takes a link navigation for a
        // click: with one press at 0 s, a link followed at 3 s opens outside, one at 6 s is
        // dropped.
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
    if (!m_view || !m_viewWidget || !m_coordinator)
        return;
    // This text is also the snippet's identity: the coordinator compares it with the loaded one,
    // and kept drawings are found by it, even when another page is shown in its place.
    const QString text = page();
    // A diagram drawn before is shown as drawn, without the library laying it out again.
    QString shown;
    // A new diagram is drawn in a page that ran the library ahead.
    Coordinator::Spare spare;
    if (m_kind.kind == Kind::Case::mermaid) {
        const SnippetHtml::Look current = look(m_dark);
        if (const QString markup = DiagramDrawings::find(text); !markup.isEmpty()) {
            shown = SnippetHtml::buildDrawn(markup, m_dark, current);
            // The script stays empty, as the coordinator takes no spare page when it is given a
            // drawn one. The page and redraw still let it draw over a diagram of the same look
            // that this view already shows.
            spare.page = SnippetHtml::buildSpare(m_dark, current);
            spare.redraw = [markup](const QString& tag) { return SnippetHtml::showOverScript(markup, tag); };
        } else {
            spare = {SnippetHtml::buildSpare(m_dark, current), SnippetHtml::drawScript(m_kind.text),
                     [source = m_kind.text](const QString& tag) { return SnippetHtml::drawOverScript(source, tag); }};
        }
    }
    // For formulas and HTML both extras are empty, so the page text itself is written and loaded.
    m_coordinator->load(*m_view, text, shown, spare);
}
