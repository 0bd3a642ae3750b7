/*
 * Hooks the local server's "_data" route to the storage: each request's remaining path and headers
 * go to respondWithContent through a weak reference.
 */
#include "storage/LocalStorageController.h"

#include "server/RequestProxy.h"

namespace zeb {

LocalStorageController::LocalStorageController()
    : LocalStorageController(std::make_shared<MultiLevelFileStorage>()) {}

LocalStorageController::LocalStorageController(std::shared_ptr<MultiLevelFileStorage> storage)
    : storage_(std::move(storage)),
      routeReference_(storage_.get(), [keepAlive = storage_](MultiLevelFileStorage*) {}) {
    std::weak_ptr<MultiLevelFileStorage> weakStorage = routeReference_;
    RequestProxy::shared().addCallback(
        "_data", [weakStorage](const HttpRequest&, const std::string& remainingPath,
                               const HttpHeaders& headers, std::shared_ptr<ResponseHandler> responseHandler) {
            if (auto storage = weakStorage.lock()) {
                storage->respondWithContent(remainingPath, std::move(responseHandler), headers);
            }
        });
}

} // namespace zeb
