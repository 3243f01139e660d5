#pragma once

#include <QCoroTask>
#include <QMessageBox>
#include <QStringList>

#include <optional>

// A question or a report over a window: a window-modal message box of plain text, a bold
// heading over the message, whose first button is the default unless it destroys something. It is opened and awaited, never run in a nested event
// loop, and it sits on the top-most modal window of its anchor's window, so that it shows
// above a sheet that is open there.
class AlertBox : public QMessageBox {
    Q_OBJECT
public:
    // The width of the heading and of the message: each as wide as its longest line within
    // these bounds, wrapping past the widest; a short text keeps the box wide enough to
    // show the window's title whole.
    static constexpr int kMinTextWidth = 300;
    static constexpr int kMaxTextWidth = 440;

    // `message` is the bold first line, `informative` the text below it (may be empty).
    // A button titled "Cancel" is the one Escape presses.
    AlertBox(QWidget* anchor, const QString& message, const QString& informative, const QStringList& buttons);

    // The window an alert for `anchor` goes on: the top-most modal dialog open over the
    // anchor's window, else that window.
    static QWidget* hostFor(QWidget* anchor);

    void setMessage(const QString& message);
    void setInformative(const QString& informative);
    // Marks a button as the one that destroys something: red, and never the default.
    void setDestructive(int index);

    QPushButton* buttonAt(int index) const;

    // Opens the box and waits for it to close: the index of the button that closed it,
    // or none when it closed another way or was destroyed. The box stays for the caller.
    QCoro::Task<std::optional<int>> answer();

    // Makes, awaits and deletes an alert: the index of the chosen button, or none.
    static QCoro::Task<std::optional<int>> ask(QWidget* anchor, QString message, QString informative,
                                                QStringList buttons);

private:
    QList<QPushButton*> m_buttons;
};
