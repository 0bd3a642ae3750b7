#pragma once

#include "bridge/WebObject.h"

#include <memory>
#include <vector>

namespace zeb {

class WebviewManager;

// The web objects the page can call, in the order the bridge creates them.
class WebObjectRegistry {
public:
    static std::vector<std::shared_ptr<WebObject>> makeWebObjects(WebviewManager& host);
};

} // namespace zeb
