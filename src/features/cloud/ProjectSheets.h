#pragma once

#include "features/cloud/CloudProjectView.h"

class AppStore;
class CloudStore;
class MCPClient;
class ProjectSheet;

// Builds the sheet for one of the pane's sheet cases, with the callbacks that report back
// to the pane: a finished agent run or a restored checkpoint reloads the files and then
// the file chosen at that moment; a version from the history goes into the editor as
// unsaved text; a search hit chooses its file. None for the history without a chosen
// file, and for the settings while the store does not hold the project.
namespace ProjectSheets {

ProjectSheet* make(CloudProjectView& view, CloudProjectView::CloudSheet sheet, AppStore& store, CloudStore& cloud,
                   MCPClient& client);

} // namespace ProjectSheets
