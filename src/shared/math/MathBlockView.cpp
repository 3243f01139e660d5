/*
 * Shows a LaTeX formula in one of three ways: as an image from MathRenderer, as a KaTeX web
 * snippet when no image comes back, or as plain source text once the snippet reports itself
 * unavailable. refresh() chooses between them and runs at construction, on a new formula and on an
 * appearance change. It leaves at most one of m_scroll, m_snippet and m_sourceLabel in place, and
 * a null pointer tells it that the view has yet to be made. The tinted panel is painted behind
 * whichever is shown, and a shared menu copies the source.
 */
#include "shared/math/MathBlockView.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/components/WheelPassThrough.h"
#include "shared/math/MathRenderer.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

MathBlockView::MathBlockView(const QString& latex, QWidget* parent)
    : QWidget(parent)
    , m_latex(latex)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to exist before the first refresh(), which adds the view it makes to this layout.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 6, 12, 6);
    m_layout->setSpacing(0);
    AppearanceFollower::follow(this, [this] { refresh(); });
    refresh();
}

void MathBlockView::setLatex(const QString& latex)
{
    // Spares typesetting the same formula again, or handing it to the snippet once more.
    if (latex == m_latex)
        return;
    m_latex = latex;
    refresh();
}

void MathBlockView::refresh()
{
    // Read before the image is made, because the image is rendered for a dark or light scheme and
    // cannot be recoloured later. That is why an appearance change needs a whole refresh() and not
    // just a repaint.
    m_scheme = Appearance::schemeOf(this);
    m_image = MathRenderer::image(m_latex, fontSize, true, m_scheme == ColorScheme::dark);
    update();

    if (m_image) {
        // A formula that can be typeset replaces either fallback. Deleting a child widget also
        // takes it out of the layout.
        delete m_snippet;
        m_snippet = nullptr;
        delete m_sourceLabel;
        m_sourceLabel = nullptr;
        // Built once and kept while formulas can be typeset; later ones only change the pixmap and
        // the sizes below.
        if (!m_scroll) {
            m_scroll = new QScrollArea(this);
            m_scroll->setFrameShape(QFrame::NoFrame);
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_scroll->setWidgetResizable(true);
            m_scroll->setAttribute(Qt::WA_TranslucentBackground);
            m_scroll->viewport()->setAutoFillBackground(false);
            m_imageLabel = new QLabel;
            m_imageLabel->setAlignment(Qt::AlignCenter);
            m_imageLabel->setContentsMargins(0, 6, 0, 6);
            m_imageLabel->setAttribute(Qt::WA_TranslucentBackground);
            m_scroll->setWidget(m_imageLabel);
            // The scroll area makes its widget paint the window colour; the panel shows through.
            m_imageLabel->setAutoFillBackground(false);
            m_layout->addWidget(m_scroll);
        }
        const QPixmap pixmap = QPixmap::fromImage(*m_image);
        m_imageLabel->setPixmap(pixmap);
        // The size in logical pixels, not image pixels: an image 301 wide at a ratio of 2 is 150.5
        // here, and rounding up to 151 keeps its edge from being cut.
        const QSizeF logical = pixmap.deviceIndependentSize();
        // Wide formulas scroll sideways instead of being squeezed: the label keeps its width.
        m_imageLabel->setMinimumWidth(int(std::ceil(logical.width())));
        // The 12 makes room for the label's margins of 6 above and below. A logical height of 40.5
        // gives 41 + 12 = 53.
        m_scroll->setFixedHeight(int(std::ceil(logical.height())) + 12);
    } else {
        // The image label belongs to the scroll area and goes with it, so its pointer is only
        // cleared.
        delete m_scroll;
        m_scroll = nullptr;
        m_imageLabel = nullptr;
        // A source label means the web engine was already found unavailable, so no new snippet is
        // tried while it stands.
        if (m_sourceLabel) {
            m_sourceLabel->setText(m_latex);
        } else if (!m_snippet) {
            m_snippet = new SizedWebSnippet(WebSnippetKind::katex(m_latex), snippetInitialHeight, this);
            m_snippet->snippet()->setPlaceholder(m_latex);
            m_layout->addWidget(m_snippet);
            WheelPassThrough::install(m_snippet);
            // The web view is made when the snippet is first shown: give it our menu then.
            m_snippet->snippet()->installEventFilter(this);
            connect(m_snippet, &SizedWebSnippet::unavailable, this, &MathBlockView::showSource);
        } else {
            // Keeps the snippet, and with it the event filter and connection made above. The
            // placeholder has to change along with the formula, or it would show the old source.
            m_snippet->setKind(WebSnippetKind::katex(m_latex));
            m_snippet->snippet()->setPlaceholder(m_latex);
        }
    }
}

void MathBlockView::showSource()
{
    // Without the web engine the formula is shown as the LaTeX it was written in.
    delete m_snippet;
    m_snippet = nullptr;
    // From here refresh() only updates this label's text. It goes when a later formula can be
    // typeset, after which a failing one starts with a snippet again.
    m_sourceLabel = new QLabel(m_latex, this);
    // Keeps QLabel from taking source that looks like markup for rich text.
    m_sourceLabel->setTextFormat(Qt::PlainText);
    m_sourceLabel->setAlignment(Qt::AlignCenter);
    m_sourceLabel->setWordWrap(true);
    m_sourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sourceLabel->setFont(Fonts::mono(13));
    m_sourceLabel->setContentsMargins(0, 6, 0, 6);
    m_layout->addWidget(m_sourceLabel);
}

void MathBlockView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Resolved at each paint, so the update() in refresh() is enough to recolour the panel.
    p.fillPath(Squircle::path(rect(), 8), Theme::raised.opacity(0.5).resolve(this));
}

void MathBlockView::copyLatex() const
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_latex);
}

bool MathBlockView::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ChildPolished to the parent once a new child is ready, by which time view() can
    // return the web view. m_snippet is checked first because it is null whenever another view is
    // shown.
    if (m_snippet && watched == m_snippet->snippet() && event->type() == QEvent::ChildPolished) {
        if (QWidget* view = m_snippet->snippet()->view();
            view && view->contextMenuPolicy() != Qt::CustomContextMenu) {
            // The policy also marks the view as done: later events find it set and do not connect
            // a second time, which would open the menu twice.
            view->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(view, &QWidget::customContextMenuRequested, this,
                    [this, view](const QPoint& pos) { showMenu(view->mapToGlobal(pos)); });
        }
    }
    // The event is only observed and still reaches the snippet.
    return QWidget::eventFilter(watched, event);
}

void MathBlockView::contextMenuEvent(QContextMenuEvent* event) { showMenu(event->globalPos()); }

// Takes a global position because requests come from two widgets, this panel and the web view,
// each with its own coordinates.
void MathBlockView::showMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.addAction(tr("Copy LaTeX"), this, &MathBlockView::copyLatex);
    menu.exec(globalPos);
}
