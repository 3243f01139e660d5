#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// The one-line box under a diff row in which a comment for the agent is written. Return
// and Add submit (only text that is not blank), Cancel and Escape close it; what was
// typed stays until the box is opened afresh.
class DiffCommentBox : public QWidget {
    Q_OBJECT
public:
    explicit DiffCommentBox(QWidget* parent = nullptr);

    // Names the line in the field's placeholder.
    void setLine(qint64 line);

    QString text() const;
    void setText(const QString& text);

    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void submitted();
    void cancelled();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_field;
    QPushButton* m_add;
    QPushButton* m_cancel;
};
