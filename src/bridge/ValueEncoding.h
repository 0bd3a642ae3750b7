#pragma once

#include "bridge/LocalURL.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// The payload text of an answer: the JSON of the value (throws nlohmann::json::exception when
// it cannot be produced, for example for text that is not UTF-8).
template <typename T>
std::string encodeValue(const T& value) {
    return nlohmann::json(value).dump();
}

// A file URL becomes a JSON string with its address on the local-file route.
std::string encodeValue(const LocalURL& value);

// Error records travel as their JSON.
inline std::string encodeError(const nlohmann::json& record) {
    return record.dump();
}

} // namespace zeb
