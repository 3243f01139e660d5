#pragma once

#include "features/chat/LineDiff.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <unordered_map>

class QPainter;
class QTextLayout;

// One replacement of an edit as a line diff under a header with the file's path. The
// header and every row are painted by this one widget (an edit of many thousand lines is
// still one widget) and only the rows in the exposed area are drawn. Rows never wrap:
// each is as wide as the widest, and they scroll sideways together with Shift+wheel or a
// horizontal wheel, without scroll bars; a plain vertical wheel is left to the list
// around it. The text cannot be selected.
//
// The height does not depend on the width: sizeHint().height() is the whole height.
class InlineDiff : public QWidget {
    Q_OBJECT
public:
    InlineDiff(const QString& path, const QString& oldText, const QString& newText, QWidget* parent = nullptr);
    ~InlineDiff() override;

    // The diff is worked out here, never when painting; unchanged texts cost nothing.
    void setEdit(const QString& path, const QString& oldText, const QString& newText);

    QString path() const { return m_path; }
    const QList<LineDiff::Line>& lines() const { return m_lines; }

    int headerHeight() const;
    int rowHeight() const;
    // Where row `index` lies, in widget coordinates at the current sideways offset.
    QRect rowRect(int index) const;
    // The width the rows need; wider than the widget when they scroll sideways.
    int contentWidth() const { return m_contentWidth; }
    int horizontalOffset() const { return m_offset; }
    void setHorizontalOffset(int offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How many texts (rows, signs, the path) diffs have shaped so far in this process: a
    // repaint of what was painted before shapes none.
    static quint64 shapedTexts();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    // The header and rows that meet `exposed`, over the card's background.
    void paintContent(QPainter& p, const QRect& exposed) const;
    // `text` shaped on one line in `font`, kept in `slot` for the next paint.
    const QTextLayout& shaped(std::unique_ptr<QTextLayout>& slot, const QString& text, const QFont& font) const;
    void forgetShaped();

    QString m_path;
    QString m_old;
    QString m_new;
    QList<LineDiff::Line> m_lines;
    QFont m_rowFont;
    QFont m_pathFont;
    int m_contentWidth = 0;
    int m_offset = 0;
    // What painting shaped, kept until the texts change: rows never wrap, so neither the
    // width nor the sideways offset changes how they are shaped. Rows far from the last
    // painted ones are let go, so that scrolling through a long edit keeps a window's worth.
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> m_shapedRows;
    mutable std::unique_ptr<QTextLayout> m_shapedPath;
    mutable std::unique_ptr<QTextLayout> m_shapedAdded;
    mutable std::unique_ptr<QTextLayout> m_shapedRemoved;
};
