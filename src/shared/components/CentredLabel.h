#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

class QWidget;

// A wrapping plain-text label centred under a title, as empty states and the welcome view
// set their text.
QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent);

// The label centredLabel() makes. Layouts ask a wrapping label's height at the same few
// widths many times while a view is first laid out, and QLabel shapes its whole text for
// each: the last heights are kept with everything they were measured for.
class CentredLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override;

private:
    struct Measured {
        int width = -1;
        int height = -1;
    };
    struct Key {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Key&) const = default;
    };
    mutable Key m_key;
    mutable Measured m_heights[4];
    mutable int m_next = 0;
};
