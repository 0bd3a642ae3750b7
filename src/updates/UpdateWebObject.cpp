/*
 * Carries the page's three "update" calls to an incremental update manager. Each call is queued on
 * the object's serial work queue, which decodes the URL parameter and hands it to the manager. The
 * manager's completion callbacks post back to the main queue, and the request is fulfilled or
 * rejected there. Cancellation goes through the same queue, so it runs after the work-queue part
 * of any call queued before it.
 */
#include "updates/UpdateWebObject.h"

#include "core/queues/MainQueue.h"
#include "updates/FileListResponse.h"
#include "updates/IncrementalUpdateManager.h"
#include "updates/UpdateProgress.h"

#include <glib.h>

namespace zeb {

UpdateWebObject::UpdateWebObject(ManagerSource manager)
    : manager_(manager ? std::move(manager) : []() -> IncrementalUpdateManager& { return IncrementalUpdateManager::shared(); }) {
    // Wraps a member function as a table entry bound to this object, so the table must not be used
    // after the object is gone.
    auto bind = [this](Status (UpdateWebObject::*function)(const WebRequest&)) {
        return [this, function](const WebRequest& request) { return (this->*function)(request); };
    };
    functions_ = {
        {"updateFileList", bind(&UpdateWebObject::updateFileList)},
        {"updateMissingFiles", bind(&UpdateWebObject::updateMissingFiles)},
        {"cancelCurrentRequest", bind(&UpdateWebObject::cancelCurrentRequest)},
    };
}

std::optional<std::string> UpdateWebObject::decodeURL(const WebRequest& request) {
    auto text = request.decodeParameters<std::string>();
    if (!text || !g_uri_is_valid(text->c_str(), G_URI_FLAGS_NONE, nullptr)) {
        // Posted to the main queue because this runs on the work queue; callers only see nullopt
        // and return without answering again.
        MainQueue::async([request] { request.reject(GeneralError::inputInvalid); });
        return std::nullopt;
    }
    return *text;
}

Status UpdateWebObject::updateFileList(const WebRequest& request) {
    workQueue_.async([this, request] {
        auto url = decodeURL(request);
        if (!url) {
            return;
        }
        manager_().updateFileList(*url, [request](std::int64_t timestamp, std::int64_t size,
                                                  std::optional<GeneralError> error) {
            MainQueue::async([request, timestamp, size, error] {
                if (error) {
                    request.reject(*error);
                } else {
                    request.fulfill(FileListResponse{size, timestamp});
                }
            });
        });
    });
    // Ok only means the call was queued; failures reach the page later as rejections.
    return Status::ok();
}

Status UpdateWebObject::updateMissingFiles(const WebRequest& request) {
    workQueue_.async([this, request] {
        auto url = decodeURL(request);
        if (!url) {
            return;
        }
        // Progress arrives on the main queue already, in order with the final answer.
        auto progressOf = [request](int step) {
            return [request, step](double fraction) { request.handleAdditional(UpdateProgress{fraction, step}); };
        };
        manager_().updateMissingFiles(*url, progressOf(UpdateProgress::downloading),
                                      progressOf(UpdateProgress::installing),
                                      [request](std::optional<GeneralError> error) {
                                          MainQueue::async([request, error] {
                                              if (error) {
                                                  request.reject(*error);
                                              } else {
                                                  request.fulfill(true);
                                              }
                                          });
                                      });
    });
    return Status::ok();
}

Status UpdateWebObject::cancelCurrentRequest(const WebRequest&) {
    // Queued behind earlier calls, so a cancel reaches the manager only after those calls were
    // handed to it.
    workQueue_.async([this] { manager_().cancel(); });
    return Status::ok();
}

} // namespace zeb
