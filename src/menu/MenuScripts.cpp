#include "menu/MenuScripts.h"

namespace zeb {

std::string MenuScripts::literal(const std::string& text) {
    // JSON escaping in ASCII is a valid JavaScript literal; invalid UTF-8 becomes U+FFFD.
    return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string MenuScripts::action(const std::string& identifier) {
    return "rdw.osx.menu.action(" + literal(identifier) + ")";
}

std::string MenuScripts::itemProperties(const std::vector<std::string>& identifiers) {
    std::string list = "[";
    for (const auto& identifier : identifiers) {
        list += (list.size() > 1 ? "," : "") + literal(identifier);
    }
    list += "]";
    // One item's failure must not cost the others their answers; it still reaches the console.
    return "(function (ids) {\n"
           "  return ids.map(function (id) {\n"
           "    try { return rdw.osx.menu.itemProperties(id); }\n"
           "    catch (e) { setTimeout(function () { throw e; }); return null; }\n"
           "  });\n"
           "})(" +
           list + ")";
}

std::vector<std::optional<std::string>> MenuScripts::answers(const std::optional<nlohmann::json>& result,
                                                             std::size_t count) {
    std::vector<std::optional<std::string>> texts(count);
    if (!result || !result->is_array() || result->size() != count) {
        return texts;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if ((*result)[i].is_string()) {
            texts[i] = (*result)[i].get<std::string>();
        }
    }
    return texts;
}

} // namespace zeb
