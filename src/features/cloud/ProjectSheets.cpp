/*
 * Creates the sheet for a given case, with the pane as its parent, and wires what the sheets
 * report back into that pane. The callbacks hold the pane through a QPointer and test it first, so
 * one that runs after the pane is gone does nothing. The project id, the chosen path and the
 * project record are read once, while the sheet is being made.
 */
#include "features/cloud/ProjectSheets.h"

#include "features/cloud/sheets/CheckpointsSheet.h"
#include "features/cloud/sheets/CloudAgentSheet.h"
#include "features/cloud/sheets/CommentsSheet.h"
#include "features/cloud/sheets/DeploymentsSheet.h"
#include "features/cloud/sheets/EnvVarsSheet.h"
#include "features/cloud/sheets/FileHistorySheet.h"
#include "features/cloud/sheets/ProjectSettingsSheet.h"
#include "features/cloud/sheets/SearchSheet.h"
#include "features/cloud/sheets/ToolOutputSheet.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace ProjectSheets {

ProjectSheet* make(CloudProjectView& view, CloudProjectView::CloudSheet sheet, AppStore& store, CloudStore& cloud,
                   MCPClient& client)
{
    using Sheet = CloudProjectView::CloudSheet;
    const QPointer<CloudProjectView> pane(&view);
    const QString project = view.projectID();
    // The reload runs as a task of its own that outlives the sheet; the pane may go first.
    const auto reload = [pane] {
        if (pane)
            pane->reloadFilesAndReopen();
    };
    switch (sheet) {
    case Sheet::agent: return new CloudAgentSheet(client, project, reload, &view);
    case Sheet::checkpoints: return new CheckpointsSheet(client, project, reload, &view);
    // There is no class of its own for this check: the general output sheet gets a heading and a
    // tool call already built for this project.
    case Sheet::dependencies:
        return new ToolOutputSheet(client, u"Dependency check"_s, CloudTools::checkVulnerabilities(project), &view);
    case Sheet::history: {
        const std::optional<QString> path = view.selected();
        if (!path)
            return nullptr;
        return new FileHistorySheet(
            client, project, *path,
            [pane](QString text) {
                if (pane)
                    pane->setContent(text);
            },
            &view);
    }
    // Unlike the history, comments need no chosen file: the optional path is passed on as it is,
    // empty or not.
    case Sheet::comments: return new CommentsSheet(client, project, view.selected(), &view);
    case Sheet::search:
        return new SearchSheet(
            client, project,
            [pane](QString path) {
                if (pane)
                    pane->select(path);
            },
            &view);
    case Sheet::env: return new EnvVarsSheet(client, project, &view);
    case Sheet::deployments: return new DeploymentsSheet(client, project, &view);
    case Sheet::settings: {
        const std::optional<CloudProject> record = view.project();
        if (!record)
            return nullptr;
        // A deleted project's edits go without the question about unsaved changes.
        return new ProjectSettingsSheet(client, cloud, store, *record, &view, [pane] {
            if (pane)
                pane->dropUnsavedChanges();
        });
    }
    }
    // Each listed case returns above, so this is reached only by a value outside them. With no
    // default label, a compiler can warn about a new enumerator left unhandled.
    return nullptr;
}

} // namespace ProjectSheets
