/*
 * Shows a list of Markdown blocks as a column of widgets and keeps that column in step when the
 * list changes. presentationOf() sorts a block into a kind, makeView() builds the widget for that
 * kind, and updateView() feeds new content to an existing one. setBlocks() decides between the two
 * by position, comparing the old kind with the new. After it, m_blocks and m_views have the same
 * length, and the view at index i is also item i of the layout, with the stretch behind the last
 * one.
 */
#include "shared/markdown/MarkdownView.h"

#include "shared/components/WheelPassThrough.h"
#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/ListBlock.h"
#include "shared/markdown/LivePreviewBlock.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/markdown/QuoteBlock.h"
#include "shared/markdown/RichText.h"
#include "shared/markdown/RuleBlock.h"
#include "shared/markdown/TableBlock.h"
#include "shared/math/MathBlockView.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"
#include "shared/theme/ThemedFormat.h"
#include "shared/webview/WebEngineLoader.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kParagraphSize = 13.5;
constexpr qreal kParagraphLineSpacing = 3;

template<typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

QTextCharFormat textFormat(qreal size, QFont::Weight weight, const QWidget* drawnIn)
{
    QTextCharFormat base;
    // FontPropertiesAll writes every property of the font into the format, not just those set
    // explicitly on it.
    base.setFont(Fonts::ui(size, weight), QTextCharFormat::FontPropertiesAll);
    ThemedFormat::setForeground(base, Theme::text, drawnIn);
    return base;
}

QFont::Weight headingWeight(int level) { return level <= 2 ? QFont::Bold : QFont::DemiBold; }

// Used for new headings and for updated ones, since a heading whose level changes keeps its
// widget. Going from level 2 to 3, for example, takes the size from 17 to 15, the weight from bold
// to demi-bold and the top margin from 6 to 2.
void styleHeading(RichText* text, int level)
{
    const qreal size = MarkdownView::headingSize(level);
    text->setContentsMargins(0, level <= 2 ? 6 : 2, 0, 0);
    text->setSize(size);
    text->setBaseFormat(textFormat(size, headingWeight(level), text));
}

} // namespace

// Finer than the variant's own alternatives: a code fence is one of three kinds, depending on its
// language. A fence that changes from no language to html therefore counts as a different kind and
// gets a new widget, which the casts in updateView() depend on.
MarkdownView::Presentation MarkdownView::presentationOf(const MarkdownBlock& block)
{
    return std::visit(
        Overloaded{
            [](const MarkdownBlock::Heading&) { return Presentation::heading; },
            [](const MarkdownBlock::Paragraph&) { return Presentation::paragraph; },
            [](const MarkdownBlock::List&) { return Presentation::list; },
            [](const MarkdownBlock::Code& code) {
                // Lower-cased for the comparison, so HTML and html give the same kind.
                const QString language = code.language.toLower();
                if (language == u"mermaid"_s)
                    return Presentation::diagram;
                if (language == u"html"_s || language == u"svg"_s)
                    return Presentation::preview;
                return Presentation::code;
            },
            [](const MarkdownBlock::Math&) { return Presentation::math; },
            [](const MarkdownBlock::Quote&) { return Presentation::quote; },
            [](const MarkdownBlock::Table&) { return Presentation::table; },
            [](const MarkdownBlock::Rule&) { return Presentation::rule; },
        },
        block.value);
}

qreal MarkdownView::headingSize(int level)
{
    switch (level) {
    case 1: return 20;
    case 2: return 17;
    case 3: return 15;
    case 4: return 14;
    // Levels 5 and 6 share this size, as does a level outside the range.
    default: return 13;
    }
}

MarkdownView::MarkdownView(const QList<MarkdownBlock>& blocks, QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // Blocks keep their heights at the top of any taller space. A stretch does that from the
    // heights the blocks need at the width they get; aligning the layout would place them in
    // its size hint, which a text measured at another width can leave too short.
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Called once the stretch is in place, so that the views are inserted ahead of it.
    setBlocks(blocks);
}

// Matches blocks purely by position, without looking for moved ones. Going from heading, paragraph
// to heading, code, paragraph keeps the first view, replaces the second with a code block and
// appends a new paragraph view.
void MarkdownView::setBlocks(const QList<MarkdownBlock>& blocks)
{
    // The previous list is needed for the comparison after m_blocks is overwritten. Its index is
    // valid wherever i is below m_views.size(), because both lists had the same length on entry
    // and views are appended only at i.
    const QList<MarkdownBlock> old = m_blocks;
    m_blocks = blocks;
    for (int i = 0; i < blocks.size(); ++i) {
        if (i < m_views.size() && presentationOf(old[i]) == presentationOf(blocks[i])) {
            // An equal block leaves its view untouched, so only changed content costs an update.
            if (!(old[i] == blocks[i]))
                updateView(m_views[i], blocks[i]);
            continue;
        }
        QWidget* view = makeView(blocks[i]);
        // A layout shows a child added to a visible widget only on a later turn of the event
        // loop, and counts it as empty until then: the answer's height would lag its text.
        if (isVisible())
            view->show();
        if (i < m_views.size()) {
            QWidget* gone = m_views[i];
            m_layout->replaceWidget(gone, view);
            delete gone;
            m_views[i] = view;
        } else {
            // Here m_views.size() equals i, the layout index of the stretch, so the new view lands
            // just before it.
            m_layout->insertWidget(int(m_views.size()), view);
            m_views.append(view);
        }
    }
    // When the new list is shorter, the surplus views go from the end, which leaves the positions
    // of the others alone: with five views and three blocks, 4 goes first, then 3.
    while (m_views.size() > blocks.size()) {
        QWidget* gone = m_views.takeLast();
        m_layout->removeWidget(gone);
        delete gone;
    }
}

void MarkdownView::setExpectedWidth(int width)
{
    const QMargins m = m_layout->contentsMargins();
    const int inner = width - m.left() - m.right();
    // Headings and paragraphs are both RichText; kinds not named here get no expected width.
    for (QWidget* view : std::as_const(m_views)) {
        if (auto* text = qobject_cast<RichText*>(view))
            text->setExpectedWidth(inner);
        else if (auto* list = qobject_cast<ListBlock*>(view))
            list->setExpectedWidth(inner);
        else if (auto* quote = qobject_cast<QuoteBlock*>(view))
            quote->setExpectedWidth(inner);
    }
}

MarkdownView::BlockChoices MarkdownView::blockChoices() const
{
    BlockChoices choices;
    for (int i = 0; i < m_views.size(); ++i) {
        // Only departures from the first view are recorded, so the stored values are true for a
        // diagram and false for a preview. A column where nothing was switched gives empty
        // choices.
        if (auto* diagram = qobject_cast<MermaidBlock*>(m_views[i]); diagram && diagram->showsSource())
            choices.showsSource.insert(i, true);
        else if (auto* preview = qobject_cast<LivePreviewBlock*>(m_views[i]); preview && !preview->showsPreview())
            choices.showsPreview.insert(i, false);
    }
    return choices;
}

// Changes only the positions listed: a block missing from the choices keeps the view it has now,
// so empty choices reset nothing.
void MarkdownView::applyBlockChoices(const BlockChoices& choices)
{
    for (auto it = choices.showsSource.cbegin(); it != choices.showsSource.cend(); ++it) {
        // value() gives null for a position past the end and the cast passes null on, so choices
        // taken from a longer list do no harm.
        if (auto* diagram = qobject_cast<MermaidBlock*>(m_views.value(it.key())))
            diagram->setShowSource(it.value());
    }
    for (auto it = choices.showsPreview.cbegin(); it != choices.showsPreview.cend(); ++it) {
        if (auto* preview = qobject_cast<LivePreviewBlock*>(m_views.value(it.key())))
            preview->setPreview(it.value());
    }
}

// Builds the widget for a block as a child of this view; placing it in the layout is left to
// setBlocks(). The lambdas spell out their return type because std::visit needs the same one from
// all of them.
QWidget* MarkdownView::makeView(const MarkdownBlock& block)
{
    return std::visit(
        Overloaded{
            [this](const MarkdownBlock::Heading& heading) -> QWidget* {
                const qreal size = headingSize(heading.level);
                // The label does not exist yet, so this first format is made for the surrounding
                // view; styleHeading() then sets it again for the label itself and adds the
                // margin.
                auto* text = new RichText(heading.text, size, textFormat(size, headingWeight(heading.level), this), this);
                styleHeading(text, heading.level);
                return text;
            },
            [this](const MarkdownBlock::Paragraph& paragraph) -> QWidget* {
                auto* text = new RichText(paragraph.text, kParagraphSize,
                                          textFormat(kParagraphSize, QFont::Normal, this), this);
                // Size, format and line spacing are the same for all paragraphs, so updateView()
                // only has to replace the text.
                text->setLineSpacing(kParagraphLineSpacing);
                return text;
            },
            [this](const MarkdownBlock::List& list) -> QWidget* { return new ListBlock(list, this); },
            [this](const MarkdownBlock::Code& code) -> QWidget* {
                // Where one fence is, a diagram or a page may follow.
                WebEngineLoader::preload();
                QWidget* view = nullptr;
                // Asks presentationOf() instead of testing the language again, so that the widget
                // built here is of the type updateView() will cast to.
                switch (presentationOf(MarkdownBlock{code})) {
                case Presentation::diagram: {
                    auto* diagram = new MermaidBlock(code.code, this);
                    // Connected after the block's own handler, so the choice has flipped.
                    connect(diagram->toggleButton(), &QAbstractButton::clicked, this,
                            &MarkdownView::blockChoicesChanged);
                    view = diagram;
                    break;
                }
                case Presentation::preview: {
                    auto* preview = new LivePreviewBlock(code.code, code.language.toLower(), this);
                    // The block connected its own handler to this signal in its constructor, and
                    // slots run in connection order, so showsPreview() is already up to date. As
                    // toggled also fires when setPreview() is called from code, applying a stored
                    // choice that switches a preview emits blockChoicesChanged too.
                    connect(preview->previewButton(), &QAbstractButton::toggled, this,
                            &MarkdownView::blockChoicesChanged);
                    view = preview;
                    break;
                }
                default: return new CodeBlock(code.code, code.language, std::nullopt, this);
                }
                // Only diagrams and previews get this far; a plain code block has already been
                // returned above.
                WheelPassThrough::install(view);
                return view;
            },
            [this](const MarkdownBlock::Math& math) -> QWidget* { return new MathBlockView(math.latex, this); },
            [this](const MarkdownBlock::Quote& quote) -> QWidget* { return new QuoteBlock(quote.text, this); },
            [this](const MarkdownBlock::Table& table) -> QWidget* {
                return new TableBlock(table.header, table.rows, this);
            },
            [this](const MarkdownBlock::Rule&) -> QWidget* { return new RuleBlock(this); },
        },
        block.value);
}

// The view must have been made for the same presentation as the block. The casts are unchecked, so
// a view of another kind would be undefined behaviour; setBlocks() compares the kinds before it
// calls this. A rule has no content to update.
void MarkdownView::updateView(QWidget* view, const MarkdownBlock& block)
{
    std::visit(
        Overloaded{
            [view](const MarkdownBlock::Heading& heading) {
                auto* text = static_cast<RichText*>(view);
                // The level may have changed along with the text, so size, weight and margin are
                // set again.
                styleHeading(text, heading.level);
                text->setSource(heading.text);
            },
            [view](const MarkdownBlock::Paragraph& paragraph) {
                static_cast<RichText*>(view)->setSource(paragraph.text);
            },
            [view](const MarkdownBlock::List& list) { static_cast<ListBlock*>(view)->setList(list); },
            [view](const MarkdownBlock::Code& code) {
                switch (presentationOf(MarkdownBlock{code})) {
                case Presentation::diagram: static_cast<MermaidBlock*>(view)->setSource(code.code); break;
                case Presentation::preview:
                    // setCode() leaves the chosen view as it is, so a reader looking at the source
                    // stays there while the code grows.
                    static_cast<LivePreviewBlock*>(view)->setCode(code.code, code.language.toLower());
                    break;
                default: static_cast<CodeBlock*>(view)->setCode(code.code, code.language); break;
                }
            },
            [view](const MarkdownBlock::Math& math) { static_cast<MathBlockView*>(view)->setLatex(math.latex); },
            [view](const MarkdownBlock::Quote& quote) { static_cast<QuoteBlock*>(view)->setText(quote.text); },
            [view](const MarkdownBlock::Table& table) {
                static_cast<TableBlock*>(view)->setTable(table.header, table.rows);
            },
            [](const MarkdownBlock::Rule&) {},
        },
        block.value);
}
