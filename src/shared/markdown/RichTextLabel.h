#pragma once

#include "shared/text/InlineRun.h"

#include <QHash>
#include <QImage>
#include <QTextCharFormat>
#include <QUrl>
#include <QWidget>

#include <memory>

class CountedLines;
class QPainter;
class QTextDocument;
class QTextCursor;

// A light, selectable text widget over a QTextDocument that callers build with
// QTextCursor (never from HTML, so outside text can never turn into markup). It wraps to
// its width (heightForWidth) or keeps its lines whole, selects with the mouse, copies with
// Ctrl+C, opens links on click through the Launcher (http, https and mailto only) and can
// set images into the running text, as for inline formulas.
class RichTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit RichTextLabel(QWidget* parent = nullptr);
    ~RichTextLabel() override;

    // --- content ---------------------------------------------------------------------
    QTextDocument* document() const { return m_document; }
    // A cursor at the end of the text, for callers that build content themselves; call
    // contentChanged() afterwards.
    QTextCursor endCursor() const;
    void contentChanged();

    void clear();
    void setPlainText(const QString& text, const QTextCharFormat& format = {});
    // The same, for a wrapping label whose text is long and mostly out of sight (output):
    // where every character is one advance of a monospaced font, heights are counted instead
    // of laid out, and a paint lays out only the paragraphs it shows, until something needs
    // the whole layout (a position asked, a selection). Other text, and a link, is laid out
    // as before.
    void setCountedPlainText(const QString& text, const QTextCharFormat& format = {});
    void appendText(const QString& text, const QTextCharFormat& format = {});
    // Inline Markdown runs over a base format: emphasis italic, strong bold, struck-out
    // text, code spans in the monospaced font on the raised colour, links in the accent
    // colour and underlined.
    void appendInline(const QList<InlineRun>& runs, const QTextCharFormat& base = {});
    // An image set into the text, moved down by `baselineShift` × its height below the
    // baseline; `altText` is what copying the selection gives for it.
    void appendImage(const QImage& image, qreal baselineShift, const QString& altText,
                     const QTextCharFormat& base = {});

    QString toPlainText() const;

    // Theme colours of the text (ThemedFormat) resolved again for this label, as the label
    // itself does whenever the appearance changes.
    void refreshThemeColors();

    // --- layout ----------------------------------------------------------------------
    // Wrapping labels follow their width; others keep every line whole (code).
    void setWrapping(bool wrap);
    bool wrapping() const { return m_wrap; }
    // Extra space between lines, in logical pixels.
    void setLineSpacing(qreal pixels);

    // The width the label's layout is about to give it, where a parent knows it before the
    // label has a geometry: a size asked before then is measured at it instead of at the
    // label's placeholder width, so that a new label lays its text out once. 0 forgets it;
    // a resize supersedes it.
    void setExpectedWidth(int width);
    // Lays the text out, unless it is already, at the width a size would be measured at now.
    void ensureLaidOut() const;
    // For a label that keeps its lines whole: the size it will have once laid out, where the
    // owner can tell it without shaping the text. Sizes are answered with it until the text is
    // first laid out (its first paint, or a position asked), so that text nobody looks at is
    // never shaped. An edit forgets it; a plan that proves wrong is mended at the layout.
    void setPlannedSize(const QSize& size);

    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // --- selection -------------------------------------------------------------------
    bool hasSelection() const { return m_anchor != m_position; }
    QString selectedText() const;
    void select(int start, int end);
    void selectAll();
    void clearSelection();
    void copy() const;

    // The link target under a point of the widget, or empty.
    QString linkAt(const QPoint& point) const;
    // A point of the widget just inside the leading edge of the character at a document
    // position, for tests and hit-testing callers.
    QPoint pointForPosition(int position) const;

signals:
    // Every activated link; the label itself opens only the openable ones.
    void linkActivated(const QUrl& url);
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int positionAt(const QPoint& point) const;
    QString textBetween(int start, int end) const;
    QPointF toDocument(const QPoint& point) const;
    void layoutForWidth(qreal width) const;
    bool breaksAlike(qreal width) const;
    bool widthFree() const;
    qreal measureWidth() const;
    void holdLayout() const;
    bool plannedOnly() const;
    bool countedOnly() const;
    void paintCounted(QPainter& painter, const QRect& exposed) const;
    void setSelection(int anchor, int position);
    void finishEdit();
    void activateLink(const QString& href);

    QTextDocument* m_document = nullptr;
    bool m_wrap = true;
    qreal m_lineSpacing = 0;
    int m_anchor = 0;
    int m_position = 0;
    bool m_selecting = false;
    QString m_pressedLink;
    QPoint m_pressPoint;
    mutable QHash<int, int> m_heightCache;
    int m_expectedWidth = 0;
    // What the current layout was made at and what it came to; a width whose lines break
    // at the same places shares it.
    mutable qreal m_layoutWidth = 0;
    mutable qreal m_layoutIdeal = 0;
    mutable bool m_layoutWrapped = true;
    // Whether lines sit at the same places at any width they break alike at (left-aligned,
    // no block backgrounds, left to right); unknown until asked after an edit.
    mutable int m_widthFree = -1;
    mutable QSize m_plannedSize;
    // Counted text, and the paragraphs around the last ones a counted paint showed, laid out
    // on their own at the width they were shown at.
    std::unique_ptr<CountedLines> m_counted;
    QTextCharFormat m_countedFormat;
    mutable std::unique_ptr<QTextDocument> m_shown;
    mutable qsizetype m_shownFirst = 0;
    mutable qsizetype m_shownLast = -1;
    mutable int m_shownWidth = 0;
};
