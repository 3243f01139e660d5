#pragma once

#include <QDialog>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The form every sheet shares: a window-modal dialog of fixed width whose height follows
// its content; a title, the sheet's own rows, then a closing row with "Cancel" (Escape)
// and the action button (Return, only while it is enabled and no button has the focus:
// Return presses the focused button).
//
// The action does not close the sheet: actionRequested() lets the owner do its work and
// call dismiss() when it is done, so a sheet can stay open to show a failure.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPadding = 20;
    static constexpr int kSpacing = 14;

    SheetDialog(QWidget* parent, int width, const QString& title, const QString& actionTitle);

    // Where the sheet's rows go, between the title and the closing row.
    QVBoxLayout* body() const { return m_body; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* actionButton() const { return m_action; }
    // The closing row: a stretch, then "Cancel" and the action; progress goes before the stretch.
    QHBoxLayout* closingRow() const { return m_closing; }

    void setActionEnabled(bool enabled);

    // Shows the sheet over its window and returns at once.
    void present();
    // Closes the sheet as done; nothing happens when it is already closed.
    void dismiss();

    // Opens with the focus in the first text field, or on the sheet itself when it has
    // none, never on a button: a key typed as the sheet appears must not press one (Return
    // and Escape still reach the action and "Cancel").
    void setVisible(bool visible) override;

    // The first field in the focus chain that takes typed text, if any.
    static QWidget* firstTextField(QWidget* root);

protected:
    void keyPressEvent(QKeyEvent* event) override;

signals:
    // The action button was pressed, or Return while it is enabled and is the default.
    void actionRequested();

private:
    class Layout;
    void scheduleFit();
    void fitHeight();

    bool m_fitPending = false;

    QLabel* m_title;
    QVBoxLayout* m_body;
    QHBoxLayout* m_closing;
    QPushButton* m_cancel;
    QPushButton* m_action;
};
