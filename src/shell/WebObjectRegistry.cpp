/*
 * Creates, on each call, a new instance of each of the five web objects offered to pages: general,
 * file, web view, notifications and orientation, in that order.
 */
#include "shell/WebObjectRegistry.h"

#include "shell/GeneralWebObject.h"
#include "shell/NotificationsWebObject.h"
#include "shell/OrientationWebObject.h"
#include "shell/WebviewWebObject.h"
#include "transfer/FileWebObject.h"

namespace zeb {

std::vector<std::shared_ptr<WebObject>> WebObjectRegistry::makeWebObjects(WebviewManager&) {
    return {
        std::make_shared<GeneralWebObject>(),
        std::make_shared<FileWebObject>(),
        std::make_shared<WebviewWebObject>(),
        std::make_shared<NotificationsWebObject>(),
        std::make_shared<OrientationWebObject>(),
    };
}

} // namespace zeb
