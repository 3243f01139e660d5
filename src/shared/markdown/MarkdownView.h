#pragma once

#include "shared/text/MarkdownBlock.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QVBoxLayout;

// Markdown blocks top to bottom, one view per block, 10 apart, as wide as offered. Blocks
// are identified by their position: setting blocks again updates the view at each
// position in place while the block there keeps its kind, so state inside it (a code
// block's copy confirmation, a diagram's web page and source toggle, a preview's mode)
// survives an answer that streams in below it.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 10;

    // What a block is drawn as; a view is reused only for a block of the same presentation.
    enum class Presentation { heading, paragraph, list, code, diagram, preview, math, quote, table, rule };
    static Presentation presentationOf(const MarkdownBlock& block);

    // Heading sizes by level, 1 to 6.
    static qreal headingSize(int level);

    // What the reader chose in the blocks that offer a choice, by block position: whether
    // a diagram shows its source, whether a preview shows the rendered fragment. Blocks
    // that show their first view are absent. A list that rebuilds its rows keeps these
    // outside the view and applies them to the view made anew.
    struct BlockChoices {
        QHash<int, bool> showsSource;
        QHash<int, bool> showsPreview;
        bool operator==(const BlockChoices&) const = default;
    };

    explicit MarkdownView(const QList<MarkdownBlock>& blocks = {}, QWidget* parent = nullptr);

    void setBlocks(const QList<MarkdownBlock>& blocks);
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }

    BlockChoices blockChoices() const;
    // Positions whose block is not of the matching kind are skipped.
    void applyBlockChoices(const BlockChoices& choices);

    // The width the view is about to get, passed on to its text before it has a geometry so
    // that each text is laid out once, at that width (see RichTextLabel::setExpectedWidth).
    void setExpectedWidth(int width);

    int count() const { return int(m_views.size()); }
    QWidget* blockView(int position) const { return m_views.value(position); }

signals:
    // The reader switched a diagram or a preview.
    void blockChoicesChanged();

private:
    QWidget* makeView(const MarkdownBlock& block);
    void updateView(QWidget* view, const MarkdownBlock& block);

    QList<MarkdownBlock> m_blocks;
    QList<QWidget*> m_views;
    QVBoxLayout* m_layout = nullptr;
};
