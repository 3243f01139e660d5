#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Asks the user for one folder. The system's picker unless a test installed another.
class FolderPicker {
public:
    struct Request {
        // The dialog's title; empty lets the message's first sentence name the dialog.
        QString title{};
        // The confirm button's label; empty keeps the platform's.
        QString acceptLabel{};
        // One sentence telling what the folder is for.
        QString message{};
        bool canCreateFolders = false;
        bool operator==(const Request&) const = default;
    };

    virtual ~FolderPicker() = default;

    static FolderPicker& shared();
    // Not owned; nullptr restores the system's picker.
    static void setShared(FolderPicker* picker);

    // The chosen folder's path, or none when the user cancelled. Modal to `parent`'s
    // window; returns only when the user has answered. Build `request` in a local first:
    // a braced list straight in a co_awaited call is one of the forms GCC 12 miscompiles.
    static QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, Request request);

protected:
    virtual QCoro::Task<std::optional<QString>> choose(QWidget* parent, Request request) = 0;
};
