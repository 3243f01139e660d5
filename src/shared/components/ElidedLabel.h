#pragma once

#include <QWidget>

class QFontMetrics;

// One line of plain text that is cut with "…" where it does not fit: at the end, in the
// middle (paths, branch names) or at the head. Markup in the text is shown as it is.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text = {}, Qt::TextElideMode mode = Qt::ElideRight,
                         QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // A path is cut in its folders first and then in the middle of its file's stem, so its
    // file name, or at least the extension, stays readable.
    void setElidesAsPath(bool path);
    // `path` cut to `width` that way.
    static QString elidedPath(const QFontMetrics& metrics, const QString& path, int width);

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The text as drawn at the current width.
    QString displayedText() const;
    bool isElided() const { return displayedText() != m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QString line() const;
    int advance() const;

    QString m_text;
    // The line's width in the current font; -1 until measured.
    mutable int m_advance = -1;
    Qt::TextElideMode m_mode;
    bool m_path = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
