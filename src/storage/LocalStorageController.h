#pragma once

#include "storage/MultiLevelFileStorage.h"

#include <memory>

namespace zeb {

// Serves the "_data" route of the local server from a multi-level storage of its own. The route
// holds only a weak reference: once the controller is gone, its requests are not answered here.
class LocalStorageController {
public:
    // Over the shared database layers.
    LocalStorageController();
    explicit LocalStorageController(std::shared_ptr<MultiLevelFileStorage> storage);
    LocalStorageController(const LocalStorageController&) = delete;
    LocalStorageController& operator=(const LocalStorageController&) = delete;

    MultiLevelFileStorage& storage() { return *storage_; }

private:
    std::shared_ptr<MultiLevelFileStorage> storage_;
    // Held weakly by the route; it expires with the controller even while others share the storage.
    std::shared_ptr<MultiLevelFileStorage> routeReference_;
};

} // namespace zeb
