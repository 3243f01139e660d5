/*
 * Shows one code fragment either rendered or as source, under a switch of two joined buttons. The
 * state is the code, the lower-cased language and the chosen view; setCode() and setPreview()
 * store the new state first and then call showBody(), which builds the body that is needed and
 * hides the other. A body that was never asked for does not exist, so each use of the card, the
 * snippet or the code block tests its pointer first.
 */
#include "shared/markdown/LivePreviewBlock.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/markdown/CodeBlock.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/Card.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/websnippet/SizedWebSnippet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal kRadius = 8;

QToolButton* segment(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setFont(Fonts::ui(12));
    // Tab reaches the button, while a mouse click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}
} // namespace

LivePreviewBlock::LivePreviewBlock(const QString& code, const QString& language, QWidget* parent)
    : QWidget(parent)
    , m_code(code)
    , m_language(language.toLower())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* picker = new QWidget(this);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* preview = segment(tr("Preview"), picker);
    auto* source = segment(tr("Code"), picker);
    m_previewButton = preview;
    m_codeButton = source;
    segments->addWidget(preview);
    segments->addWidget(source);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(preview);
    group->addButton(source);
    preview->setChecked(true);
    // One connection serves both buttons: the group is exclusive, so checking Code unchecks
    // Preview, and that emits toggled(false) here.
    connect(preview, &QToolButton::toggled, this, &LivePreviewBlock::setPreview);
    column->addWidget(picker, 0, Qt::AlignLeft);

    showBody();
    stylePicker();
    // The style sheets contain colours already resolved to names, so they have to be built again
    // when the appearance changes.
    AppearanceFollower::follow(this, [this] { stylePicker(); });
}

void LivePreviewBlock::stylePicker()
{
    // Two joined segments; the chosen one is raised, the other shows its text only.
    const QString common =
        u"QToolButton { border: 1px solid %1; padding: 2px 10px; color: %2; background: transparent; }"
        "QToolButton:checked { background: %3; color: %4; }"_s;
    const QString css = common.arg(Theme::border.resolve(this).name(), Theme::subtle.resolve(this).name(),
                                   Theme::raised.resolve(this).name(), Theme::text.resolve(this).name());
    m_previewButton->setStyleSheet(
        css + u"QToolButton { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"_s);
    // The code button has no left border, so the edge the two share is drawn once, by the preview
    // button.
    m_codeButton->setStyleSheet(
        css + u"QToolButton { border-left: none; border-top-right-radius: 6px;"
              " border-bottom-right-radius: 6px; }"_s);
}

void LivePreviewBlock::setCode(const QString& code, const QString& language)
{
    const QString lower = language.toLower();
    if (code == m_code && lower == m_language)
        return;
    m_code = code;
    m_language = lower;
    // Without a card there is nothing to replace: makePreview() reads the language when the
    // preview is first shown.
    if (m_card && m_cardIsSvg != isSvg()) {
        // The backing and the appearance the page draws in differ: make the preview anew.
        delete m_card;
        // The snippet sits inside the card, so both pointers are cleared together. The update
        // below is then skipped, and showBody() makes a new card only if the preview is the chosen
        // view.
        m_card = nullptr;
        m_snippet = nullptr;
    }
    if (m_snippet)
        m_snippet->setKind(WebSnippetKind::html(m_code));
    // A hidden body is updated too, so switching views later shows the current code.
    if (m_codeBlock)
        m_codeBlock->setCode(m_code, m_language);
    showBody();
}

void LivePreviewBlock::setPreview(bool preview)
{
    if (preview == m_preview)
        return;
    // Stored before the buttons change, because their toggled signal calls this method again and
    // the test above must then end that call. For setPreview(false) the group refuses to uncheck
    // its checked button, so the first setChecked() does nothing; checking Code is what unchecks
    // Preview.
    m_preview = preview;
    m_previewButton->setChecked(preview);
    m_codeButton->setChecked(!preview);
    showBody();
}

void LivePreviewBlock::makePreview()
{
    // Remembers which backing the card was built for, so that setCode() can tell when a new
    // language needs another one.
    m_cardIsSvg = isSvg();
    m_card = new Card(kRadius, m_cardIsSvg ? QColor(255, 255, 255, 0) : QColor::fromRgbF(1, 1, 1, 0.97), this);
    auto* padding = new QWidget;
    auto* layout = new QVBoxLayout(padding);
    layout->setContentsMargins(6, 6, 6, 6);
    m_snippet = new SizedWebSnippet(WebSnippetKind::html(m_code), initialHeight, padding);
    // Without the web engine the code is all there is to show.
    connect(m_snippet, &SizedWebSnippet::unavailable, this, [this] {
        m_previewButton->setEnabled(false);
        setPreview(false);
    });
    // On the white backing the page's text must be dark, whatever the appearance.
    if (!m_cardIsSvg) {
        Appearance::force(m_snippet, ColorScheme::light);
        // The web view draws on what its holder says lies behind it: the white backing.
        QPalette backing = m_snippet->palette();
        backing.setColor(QPalette::Window, Qt::white);
        m_snippet->setPalette(backing);
    }
    layout->addWidget(m_snippet);
    m_card->setContent(padding);
    // Index 1 is right below the switch, so a card made anew goes above a code block that already
    // exists.
    static_cast<QVBoxLayout*>(this->layout())->insertWidget(1, m_card);
}

void LivePreviewBlock::showBody()
{
    if (m_preview && !m_card)
        makePreview();
    if (!m_preview && !m_codeBlock) {
        m_codeBlock = new CodeBlock(m_code, m_language, std::nullopt, this);
        layout()->addWidget(m_codeBlock);
    }
    if (m_card)
        m_card->setVisible(m_preview);
    if (m_codeBlock)
        m_codeBlock->setVisible(!m_preview);
}
