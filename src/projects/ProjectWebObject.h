#pragma once

#include "bridge/WebObject.h"
#include "projects/ProjectManager.h"

namespace zeb {

// The web object "project": exports the open project, or a Kelvo project of the load/save
// folder, to an archive the user names, and imports an archive the user picks.
class ProjectWebObject : public WebObject {
public:
    explicit ProjectWebObject(ProjectManager& manager);

    std::string name() const override { return "project"; }
    const FunctionTable& functions() const override { return functions_; }

private:
    Status writeProjectExport(const WebRequest& request);
    Status writeKelvoProjectExport(const WebRequest& request);
    Status readProjectExport(const WebRequest& request);
    // Runs the save panel and starts the export with the chosen path; a cancelled panel is
    // answered here.
    void withDestination(const WebRequest& request, const std::string& title,
                         std::function<void(const std::string&)> start);

    ProjectManager& manager_;
    FunctionTable functions_;
};

} // namespace zeb
