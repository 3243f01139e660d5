#pragma once

#include <QPlainTextEdit>

// The commit message field: grows with its text from three to eight lines, then scrolls.
// Return asks to commit; Shift+Return breaks the line. Tab moves the focus on.
class CommitMessageEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMinLines = 3;
    static constexpr int kMaxLines = 8;

    explicit CommitMessageEdit(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int heightForLines(int lines) const;
};
