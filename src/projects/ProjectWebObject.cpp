/*
 * Exposes three web-callable functions that decode a request's parameters, hand the work to the
 * ProjectManager and answer the WebRequest later from a callback. Each handler returns a Status at
 * once. An error Status means decoding failed and nothing else happens. An ok Status means the
 * request will be fulfilled or rejected when the panel or the manager answers. Both exports first
 * pass through withDestination, which answers cancelled or non-UTF-8 destinations itself and only
 * then starts the export. Imports go straight to the manager.
 */
#include "projects/ProjectWebObject.h"

#include <glib.h>

namespace zeb {
namespace {

// Builds the manager's failure callback; the request is captured by value so it stays usable after
// the handler has returned.
ProjectManager::Failure rejecting(const WebRequest& request) {
    return [request](ProjectError error) { request.reject(error); };
}

// Builds the export completion, which answers the request with the archive path the manager
// reports.
ProjectManager::ExportCompletion fulfilling(const WebRequest& request) {
    return [request](std::string archivePath) { request.fulfill(archivePath); };
}

} // namespace

ProjectWebObject::ProjectWebObject(ProjectManager& manager) : manager_(manager) {
    // Turns a member-function pointer into a table entry; each entry captures this, so the table
    // is usable only while this object lives.
    auto bind = [this](Status (ProjectWebObject::*function)(const WebRequest&)) {
        return [this, function](const WebRequest& request) { return (this->*function)(request); };
    };
    // The keys are the function names the web side calls on this object.
    functions_ = {
        {"writeProjectExport", bind(&ProjectWebObject::writeProjectExport)},
        {"writeKelvoProjectExport", bind(&ProjectWebObject::writeKelvoProjectExport)},
        {"readProjectExport", bind(&ProjectWebObject::readProjectExport)},
    };
}

void ProjectWebObject::withDestination(const WebRequest& request, const std::string& title,
                                       std::function<void(const std::string&)> start) {
    // The request and start are copied into the callback because the panel answers later, after
    // the calling handler has returned.
    manager_.askForExportDestination(title, [request, start](std::optional<std::string> destination) {
        if (!destination) {
            // A cancelled panel rejects the request and never calls start, so no export begins.
            request.reject(ProjectError::cancelled());
        } else if (!g_utf8_validate(destination->data(), static_cast<gssize>(destination->size()), nullptr)) {
            // The answer names the archive in JSON text.
            request.reject(ProjectError{"The chosen path is not UTF-8 text", GeneralError::inputInvalid});
        } else {
            // start runs only for a chosen path that is valid UTF-8.
            start(*destination);
        }
    });
}

Status ProjectWebObject::writeProjectExport(const WebRequest& request) {
    // A decoding failure is returned directly as the Status, before any panel is shown.
    auto parameters = request.decodeParameters<ProjectExportRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // The decoded parameters are copied into the callback, because the local result goes out of
    // scope before the user picks a destination.
    withDestination(request, parameters->title, [this, request, parameters = *parameters](const auto& destination) {
        manager_.exportProject(parameters, destination, fulfilling(request), rejecting(request));
    });
    // Ok only means the request was taken; its answer arrives through fulfilling or rejecting.
    return Status::ok();
}

Status ProjectWebObject::writeKelvoProjectExport(const WebRequest& request) {
    auto parameters = request.decodeParameters<KelvoProjectExportRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // Same flow as writeProjectExport, with the other request type and the manager's other export
    // call.
    withDestination(request, parameters->title, [this, request, parameters = *parameters](const auto& destination) {
        manager_.exportKelvoProject(parameters, destination, fulfilling(request), rejecting(request));
    });
    return Status::ok();
}

Status ProjectWebObject::readProjectExport(const WebRequest& request) {
    // The single parameter is a string passed to the manager as the owner of the import.
    auto owner = request.decodeParameters<std::string>();
    if (!owner) {
        return owner.error();
    }
    // The import skips withDestination: it has no UTF-8 check here, and success answers with the
    // whole ProjectImportResponse.
    manager_.askForImportArchive(
        *owner, [request](ProjectImportResponse response) { request.fulfill(response); }, rejecting(request));
    return Status::ok();
}

} // namespace zeb
