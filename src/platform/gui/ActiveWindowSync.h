#pragma once

#include <QObject>

// Keeps the widgets' active window in step with the window the desktop gave the focus.
//
// The widgets pass over an activation that arrives while a popup is open. Closing a
// folder chooser while its completion list of a typed path is still open does that: the
// desktop hands the focus back to the main window while the list is open, and the main
// window stayed inactive, reporting no focus although it got the keys, until another window
// opened. Once no popup is open any more, the window that holds the desktop's focus is
// made the active one.
class ActiveWindowSync : public QObject {
    Q_OBJECT
public:
    // Follows the application from now on; one is enough.
    static void install();

    // Makes the window that holds the desktop's focus the widgets' active window, unless a
    // popup is open (its closing calls this again); true when it had to.
    static bool sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ActiveWindowSync(QObject* parent);
    void schedule();

    bool m_scheduled = false;
};
