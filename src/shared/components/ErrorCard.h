#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

// A failure shown where it happened, inside a sheet or a panel: what failed, in words, as a
// bold heading, and under it the text that came with the failure (a service's or a
// program's own words), selectable. Drawn on a faint wash of the error colour, its text in
// that colour made dark or light enough to read at 4.5:1 on the wash. Hidden until set.
class ErrorCard : public QFrame {
    Q_OBJECT
public:
    explicit ErrorCard(QWidget* parent = nullptr);

    // Shows the card with the heading and the text (either may be empty). Commands in the
    // text between backticks show in the code font.
    void setError(const QString& heading, const QString& text);
    // Hides the card and forgets its texts.
    void clear();

    QString heading() const;
    QString text() const;
    QLabel* headingLabel() const { return m_heading; }
    QLabel* textLabel() const { return m_text; }

    // The colours as drawn now: the wash behind the text, and the text's colour.
    QColor fillColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void restyle();

    QLabel* m_heading;
    QLabel* m_text;
    QString m_plainText;
};
