/*
 * Forwards each request to the installed picker, or else to a system picker that is built on first
 * use and then kept.
 */
#include "platform/gui/FolderPicker.h"

#include "platform/gui/SystemFolderPicker.h"

namespace {
FolderPicker* g_override = nullptr;
}

FolderPicker& FolderPicker::shared()
{
    if (g_override)
        return *g_override;
    static SystemFolderPicker system;
    return system;
}

void FolderPicker::setShared(FolderPicker* picker) { g_override = picker; }

QCoro::Task<std::optional<QString>> FolderPicker::chooseFolder(QWidget* parent, Request request)
{
    FolderPicker& picker = shared();
    co_return co_await picker.choose(parent, std::move(request));
}
