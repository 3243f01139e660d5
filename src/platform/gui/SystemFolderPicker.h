#pragma once

#include "platform/gui/FolderPicker.h"

// A window-modal folder dialog. The desktop's file dialog has no line for a message, so
// the message's first sentence names it when there is no title; more would be cut short.
class SystemFolderPicker : public FolderPicker {
public:
    static QString windowTitle(const Request& request);

protected:
    QCoro::Task<std::optional<QString>> choose(QWidget* parent, Request request) override;
};
