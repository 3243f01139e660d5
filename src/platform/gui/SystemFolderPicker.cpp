#include "platform/gui/SystemFolderPicker.h"

#include "platform/gui/DialogAwait.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

using namespace Qt::StringLiterals;

QString SystemFolderPicker::windowTitle(const Request& request)
{
    if (request.title.isEmpty())
        return request.message;
    if (request.message.isEmpty())
        return request.title;
    return request.title + u" — "_s + request.message;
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
