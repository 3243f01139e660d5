#pragma once

#include "features/chat/LineDiff.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    // The header and rows that meet `exposed`, over the card's background.
    void paintContent(QPainter& p, const QRect& exposed) const;

    QString m_path;
    QString m_old;
    QString m_new;
    QList<LineDiff::Line> m_lines;
    QFont m_rowFont;
    QFont m_pathFont;
    int m_contentWidth = 0;
    int m_offset = 0;
};
