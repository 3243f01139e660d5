#pragma once

#include <QTextEdit>

#include <functional>

class QLabel;

// The composer's text field: plain text only, transparent over the card, 40 to 180 high
// following its text, then scrolling. Keys and pasted data go first to the composer, which
// decides what the field does with them.
class ComposerEditor : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 40;
    static constexpr int kMaxHeight = 180;

    explicit ComposerEditor(QWidget* parent = nullptr);

    // The text exactly as typed: line breaks as LF, no-break spaces kept.
    QString rawText() const;
    // Replaces the whole text as one undoable edit (nothing when it is the same).
    void replaceText(const QString& text);
    // Removes the last `count` characters and appends `text`, as one undoable edit.
    void replaceEnd(qsizetype count, const QString& text);

    void setPlaceholder(const QString& text);
    QLabel* placeholder() const { return m_placeholder; }

    // Answers true when the composer took the key.
    std::function<bool(QKeyEvent*)> keyHandler;
    // Answers true when the composer takes the data as attachments rather than text.
    std::function<bool(const QMimeData*)> attachableData;
    std::function<void(const QMimeData*)> attachData;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();
    void updatePlaceholder();

    QLabel* m_placeholder;
};
