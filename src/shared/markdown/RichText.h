#pragma once

#include "shared/markdown/RichTextLabel.h"
#include "shared/theme/ColorScheme.h"

#include <QTextCharFormat>

// One flowing, wrapping text of a paragraph, heading, list item or quote: its inline
// Markdown styled, its inline formulas set into the text as images on the text's
// baseline, and a formula that cannot be typeset shown as its monospaced source. The
// holder gives the text's own font and colour as the base format.
class RichText : public RichTextLabel {
    Q_OBJECT
public:
    // Formula images sit this fraction of their height below the baseline.
    static constexpr qreal mathBaselineShift = 0.22;
    // Formulas are typeset this much larger than the text around them.
    static constexpr qreal mathScale = 1.05;

    RichText(const QString& source, qreal size, QWidget* parent = nullptr);
    // With its base format from the start, so that the text is built once.
    RichText(const QString& source, qreal size, const QTextCharFormat& base, QWidget* parent = nullptr);

    QString source() const { return m_source; }
    qreal size() const { return m_size; }

    // Each rebuilds the text only when something changed, so an unchanged paragraph keeps
    // its selection while an answer streams below it.
    void setSource(const QString& source);
    void setSize(qreal size);
    void setBaseFormat(const QTextCharFormat& base);

    // The appearance the formulas were drawn for.
    ColorScheme scheme() const { return m_scheme; }

private:
    void rebuild();
    void followAppearance();

    QString m_source;
    qreal m_size;
    QTextCharFormat m_base;
    ColorScheme m_scheme = ColorScheme::dark;
    bool m_hasMath = false;
};
