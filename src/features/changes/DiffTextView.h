#pragma once

#include "features/changes/DiffLayout.h"
#include "features/changes/DiffSelection.h"
#include "features/changes/DiffText.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <optional>

class DiffCommentBox;
class QTimer;

// The diff of one file, unified or side by side, painted row by row: only the rows in
// view are drawn, whatever the size of the diff. In the unified layout a comment button
// shows in the gutter of the line under the pointer; it opens a comment box under that
// line, and each comment added there goes to the owner's action with the line's number.
// Dragging over the text selects it across rows; Ctrl+C copies the text alone.
class DiffTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Gets the line number of the row and the comment, trimmed of spaces and tabs.
    using CommentAction = std::function<void(qint64 line, const QString& text)>;

    explicit DiffTextView(QWidget* parent = nullptr);
    ~DiffTextView() override;

    // Shows a new diff, parsed once here. `identity` names the file: a new diff of the
    // same file keeps the scroll position and an open comment box on the row with the
    // same numbers and text, or closes the box when that row is gone; a diff of another
    // file starts at the top with the box closed (what was typed stays, as on Cancel).
    void setDiff(const QString& diff, const QString& identity = {});
    const QString& diff() const { return m_diff; }
    const QString& identity() const { return m_identity; }
    const QList<DiffText::Row>& rows() const { return m_layout.rows(); }
    const DiffLayout& layout() const { return m_layout; }

    bool isSplit() const { return m_split; }
    void setSplit(bool split);

    // Without an action the view offers no comments.
    void setOnComment(CommentAction action);

    std::optional<int> hoveredRow() const { return m_hovered; }
    std::optional<int> commentingRow() const { return m_commenting; }
    QString commentText() const;
    // Made when the first comment opens: none until then.
    DiffCommentBox* commentBox() const { return m_box; }

    // A unified row's rectangle and its comment button, in viewport coordinates.
    QRect rowRect(int row) const;
    QRect commentButtonRect(int row) const;
    bool showsCommentButton(int row) const;
    // Whether a comment can be written on the row: an action is set and it has a number.
    bool canComment(int row) const;

    void openComment(int row);
    void cancelComment();
    // Hands over the typed comment unless it is blank, and closes the box.
    void submitComment();

    const DiffSelection& selection() const { return m_selection; }
    QString selectedText() const { return m_selection.text(m_layout, m_split); }
    void selectAll();
    void copy() const;

    // The size of everything that scrolls.
    QSize contentSize() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct SplitWidths {
        int left = 0;
        int right = 0;
    };

    void relayout();
    DiffCommentBox* box();
    void placeBox();
    SplitWidths splitWidths() const;
    void setHovered(std::optional<int> row);
    // The selection point under a viewport position, on a side when split.
    DiffSelection::Point pointAt(const QPoint& pos, DiffSelection::Side side) const;
    std::optional<DiffSelection::Side> textSideAt(const QPoint& pos) const;
    void dragTo(const QPoint& pos);
    void autoScroll();

    DiffLayout m_layout;
    QString m_diff;
    QString m_identity;
    bool m_split = false;
    CommentAction m_onComment;
    std::optional<int> m_hovered;
    std::optional<int> m_commenting;
    DiffCommentBox* m_box;
    DiffSelection m_selection;
    bool m_dragging = false;
    QPoint m_dragPos;
    QTimer* m_scrollTimer;
};
