#include "platform/gui/SystemFolderPicker.h"

#include "platform/gui/DialogAwait.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

using namespace Qt::StringLiterals;

QString SystemFolderPicker::windowTitle(const Request& request)
{
    // A title bar shortens a long title in its middle: the title, else the message's first
    // sentence, which says what the folder is for.
    if (!request.title.isEmpty())
        return request.title;
    const qsizetype end = request.message.indexOf(u". "_s);
    QString first = end < 0 ? request.message : request.message.left(end);
    if (first.endsWith(u'.'))
        first.chop(1);
    return first;
}

QCoro::Task<std::optional<QString>> SystemFolderPicker::choose(QWidget* parent, Request request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, windowTitle(request), QDir::homePath());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    dialog->open();

    const std::optional<int> result = co_await awaitDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    // Read before it goes: the selection lives in the dialog.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
