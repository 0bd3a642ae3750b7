/*
 * Builds the page scripts that answer a callback or remove it. Each callback id is written into
 * the script as a JSON string literal, through one shared quoting helper.
 */
#include "bridge/CallbackScripts.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace zeb {
namespace {

// The replace handler swaps invalid UTF-8 in the id for replacement characters instead of
// throwing, so quoting any id yields a string literal.
std::string quoted(const std::string& callbackId) {
    return nlohmann::json(callbackId).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string CallbackScripts::answer(const std::string& callbackId,
                                    const std::optional<std::string>& payload) {
    std::string script = "__bridge.callBackWithID(" + quoted(callbackId);
    if (payload) {
        // A payload that is not valid UTF-8 is not inserted. It becomes an empty argument, so the
        // script reads callBackWithID("id", ).
        bool valid = g_utf8_validate(payload->data(), static_cast<gssize>(payload->size()), nullptr);
        script += ", ";
        script += valid ? *payload : std::string();
    }
    script += ")";
    return script;
}

std::string CallbackScripts::removal(const std::string& callbackId) {
    return "__bridge.removeCallBackWithID(" + quoted(callbackId) + ")";
}

} // namespace zeb
