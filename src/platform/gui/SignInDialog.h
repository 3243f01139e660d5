#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;

// Stands in front of a window while the user signs in in the browser: the link can be
// copied or opened again, and Cancel (or closing the dialog) rejects it, which ends the
// waiting sign-in. It also asks the desktop which program opens the sign-in's return
// address, and says so when that is not this application, since the browser could then
// never come back.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    // `scheme` is the return address's scheme; `desktopEntry` the application's own entry.
    SignInDialog(const QUrl& link, const QString& scheme, const QString& desktopEntry, QWidget* parent = nullptr);

    QUrl link() const { return m_link; }

    // The warning for a return address that another program opens, else empty.
    static QString handlerWarning(const QString& handler, const QString& desktopEntry);

private:
    void checkHandler(const QString& scheme);

    QUrl m_link;
    QString m_desktopEntry;
    QLabel* m_warning;
};
