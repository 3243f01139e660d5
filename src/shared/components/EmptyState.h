#pragma once

#include "shared/theme/ThemeColor.h"

#include <QSize>
#include <QWidget>

class MaxWidthBox;
class QLabel;
class QVBoxLayout;

// What a view shows while it has nothing to show: an illustration or a large symbol, a
// title and a line or two of explanation, centred in the space it is given. One look for
// every such view; a view adds what else it needs (an error, a form) under the text.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Art {
        QString asset; // one of the application's illustrations
        QSize size;
    };
    struct Glyph {
        QString symbol; // drawn large and light, in the accent colour
    };

    EmptyState(Art art, const QString& title, const QString& body, QWidget* parent = nullptr);
    EmptyState(Glyph glyph, const QString& title, const QString& body, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QString body() const;
    void setBody(const QString& body);
    // How wide the text may grow before it wraps (300 unless set).
    void setTextWidth(int width);

    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    QWidget* picture() const { return m_picture; }

    // A wrapped, centred caption line under the body in a theme colour (an error, a note).
    // It sits in a box of its own: hide the label's parent to take it out of the column.
    QLabel* addNote(const ThemeColor& color, QFont::Weight weight = QFont::Normal);
    // Any widget under the text, centred and no wider than the text.
    void addBelow(QWidget* widget);

private:
    EmptyState(QWidget* picture, const QString& title, const QString& body, QWidget* parent);
    QWidget* capped(QWidget* content);

    QWidget* m_picture;
    QLabel* m_title;
    QLabel* m_body;
    QVBoxLayout* m_column;
    int m_textWidth = 300;
    QList<MaxWidthBox*> m_boxes;
};
