/*
 * Builds the dialog shown during a browser sign-in and checks in the background whether the return
 * link will reach this application. The constructor lays out the buttons with a hidden warning
 * label, then starts an xdg-mime query. When the query ends well and the dialog still exists, its
 * output is compared with the application's desktop entry and the label is shown or kept hidden.
 * The dialog is usable all the while, as nothing waits for the query.
 */
#include "platform/gui/SignInDialog.h"

#include "platform/Launcher.h"
#include "platform/PlatformLog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SignInDialog::SignInDialog(const QUrl& link, const QString& scheme, const QString& desktopEntry, QWidget* parent)
    : QDialog(parent)
    , m_link(link)
    , m_desktopEntry(desktopEntry)
{
    setWindowTitle(u"Sign In to Quillmere"_s);
    setWindowModality(Qt::WindowModal);

    auto* message = new QLabel(u"Finish signing in in your browser."_s);
    message->setObjectName(u"message"_s);
    message->setTextFormat(Qt::PlainText);
    // Laid out as the application's alerts are: a bold heading over the explanation.
    QFont heading = message->font();
    heading.setWeight(QFont::DemiBold);
    message->setFont(heading);
    m_warning = new QLabel;
    m_warning->setObjectName(u"handlerWarning"_s);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->hide();

    auto* buttons = new QDialogButtonBox;
    // The action role leaves the dialog open after a click, so copying and reopening can be
    // repeated.
    QPushButton* copy = buttons->addButton(u"Copy Link"_s, QDialogButtonBox::ActionRole);
    copy->setObjectName(u"copyLink"_s);
    QPushButton* again = buttons->addButton(u"Open Again"_s, QDialogButtonBox::ActionRole);
    again->setObjectName(u"openAgain"_s);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(u"cancel"_s);
    cancel->setText(u"Cancel"_s);
    // Return presses the button that has the focus (each is auto-default), and Open Again
    // while none has it.
    again->setDefault(true);

    connect(copy, &QPushButton::clicked, this, [this] { 
        // Encoded: a decoded address would not survive a paste into the browser.
        QGuiApplication::clipboard()->setText(QString::fromLatin1(m_link.toEncoded()));
    });
    connect(again, &QPushButton::clicked, this, [this] {
        if (!Launcher::shared().openUrl(m_link))
            qCWarning(lcPlatform) << "The browser could not be opened again for signing in.";
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(m_warning);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    // Comes last, since the answer is written into the warning label created above.
    checkHandler(scheme);
}

QString SignInDialog::handlerWarning(const QString& handler, const QString& desktopEntry)
{
    // An empty answer, meaning that no default handler was named, gives no warning either. With
    // the entry "a.desktop", the handler "a.desktop" gives an empty text and "b.desktop" a warning
    // that names it.
    if (handler.isEmpty() || handler == desktopEntry)
        return {};
    return u"Your browser can't return to Quillmere: the desktop opens its sign-in links with \"%1\" instead."_s.arg(
        handler);
}

void SignInDialog::checkHandler(const QString& scheme)
{
    // Not a child of the dialog: a running process would be killed, and waited for, when
    // the dialog closes; it ends by itself in a moment.
    auto* query = new QProcess;
    query->setStandardInputFile(QProcess::nullDevice());
    query->setProcessChannelMode(QProcess::SeparateChannels);
    // The query can outlive the dialog, so its handler holds a guarded pointer and uses the query
    // itself as the connection's context; with the dialog as context, the query would not be
    // deleted once the dialog was gone.
    QPointer<SignInDialog> self(this);
    connect(query, &QProcess::finished, query, [self, query](int code, QProcess::ExitStatus status) {
        query->deleteLater();
        if (!self || status != QProcess::NormalExit || code != 0)
            return;
        // Trimmed because the tool ends its output with a newline, which would make even the right
        // entry compare as different.
        const QString warning =
            handlerWarning(QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed(), self->m_desktopEntry);
        self->m_warning->setText(warning);
        self->m_warning->setVisible(!warning.isEmpty());
        // The dialog may already be on screen, so it is resized to make room for the wrapped
        // warning.
        self->adjustSize();
    });
    // A process that fails to start never emits finished, so it is deleted here. After a crash
    // finished does follow, and the handler above does the deleting.
    connect(query, &QProcess::errorOccurred, query, [query](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qCWarning(lcPlatform) << "xdg-mime could not be started to check the sign-in's link handler.";
            query->deleteLater();
        }
    });
    // Started after both connections are made, so that an early failure is still heard.
    query->start(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme});
}
