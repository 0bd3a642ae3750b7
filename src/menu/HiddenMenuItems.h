#pragma once

#include "bridge/Error.h"

#include <map>
#include <string>

namespace zeb {

class Bundle;

// Items the bundle leaves out of the menu: identifier → hidden.
class HiddenMenuItems {
public:
    using Map = std::map<std::string, bool>;

    static Result<Map> decode(const std::string& text);
    // "sync/hiddenMenu.json"; a missing file hides nothing, a broken one is logged and hides nothing.
    static Map load(const Bundle& bundle);
    static bool isHidden(const Map& hidden, const std::string& identifier);
};

} // namespace zeb
