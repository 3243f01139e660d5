#pragma once

#include "platform/gui/FolderPicker.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// A folder picker for tests: each request is recorded and answered at once with the next
// queued answer (none, as if cancelled, when the queue is empty). Installs itself as the
// shared picker for its lifetime.
class ScriptedFolderPicker : public FolderPicker {
public:
    struct Asked {
        QPointer<QWidget> parent;
        Request request;
    };

    ScriptedFolderPicker() : m_previous(&FolderPicker::shared()) { FolderPicker::setShared(this); }
    ~ScriptedFolderPicker() override
    {
        if (&FolderPicker::shared() == this)
            FolderPicker::setShared(m_previous);
    }

    QList<std::optional<QString>> answers;
    QList<Asked> requests;

protected:
    QCoro::Task<std::optional<QString>> choose(QWidget* parent, Request request) override
    {
        requests.append({parent, request});
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

private:
    FolderPicker* m_previous = nullptr;
};
