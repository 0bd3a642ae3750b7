#pragma once

#include <optional>
#include <string>

namespace zeb {

// The scripts that deliver answers to the page. Callback ids are inserted as JSON string
// literals, so an id holding a quote or a backslash cannot leave its string.
struct CallbackScripts {
    static std::string answer(const std::string& callbackId, const std::optional<std::string>& payload);
    static std::string removal(const std::string& callbackId);
};

} // namespace zeb
