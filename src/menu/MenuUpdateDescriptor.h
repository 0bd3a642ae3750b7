#pragma once

#include "bridge/Error.h"

#include <optional>
#include <string>

namespace zeb {

// What the page answers for one of its items: a new title and whether it can be chosen.
struct MenuUpdateDescriptor {
    std::optional<std::string> title;
    std::optional<bool> enabled;

    // The page's answer is a text holding the descriptor's JSON.
    static Result<MenuUpdateDescriptor> decode(const std::string& text);
};

} // namespace zeb
