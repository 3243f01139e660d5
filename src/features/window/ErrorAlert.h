#pragma once

#include "shared/components/AlertBox.h"

#include <QCoroTask>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QScrollArea>

class AppStore;
class QWidget;

// The main window's one alert: while the store holds an error, an alert shows it as plain
// text with one "OK", under a heading that says in words what failed. A new error while it is up replaces
// the text; closing it in any way clears the error, and clearing the error elsewhere
// closes it. It stands over whatever sheet is open on the window, so an error from a sheet
// that stays open is seen at once; when that sheet closes under it, it comes back over the
// window. It is as wide as its text within the bounds of every alert; a long text scrolls
// inside the box.
class ErrorAlert : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTextHeight = 320;

    ErrorAlert(AppStore& store, QWidget* window);

    // An error as the alert shows it: "Couldn't clone: <git's words>" reads as the heading
    // "Couldn't clone." over git's words; a sentence of our own is the heading alone; any
    // other text goes under a heading that only says something failed.
    struct Parts {
        QString heading;
        QString text;
        bool operator==(const Parts&) const = default;
    };
    static Parts parts(const QString& error);

    // The alert on screen, or null.
    AlertBox* box() const { return m_box; }
    // The error's text as the box shows it.
    QLabel* textLabel() const { return m_text; }
    QScrollArea* textArea() const { return m_area; }

private:
    void sync();
    void setText(const QString& text);
    static QCoro::Task<> present(QPointer<ErrorAlert> self);

    AppStore& m_store;
    QWidget* m_window;
    QPointer<AlertBox> m_box;
    QPointer<QScrollArea> m_area;
    QPointer<QLabel> m_text;
};
