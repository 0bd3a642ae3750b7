#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb::e2e {

// The payloads of the answers of one kind that a fixture page recorded, in order.
inline nlohmann::json payloads(const nlohmann::json& answers, const std::string& kind) {
    nlohmann::json values = nlohmann::json::array();
    for (const auto& answer : answers) {
        if (answer["kind"] == kind) {
            values.push_back(answer["payload"]);
        }
    }
    return values;
}

// How many recorded events are of that kind ("answer" or "removed") for the callback id.
inline int countOf(const nlohmann::json& events, const std::string& kind, const std::string& id) {
    int count = 0;
    for (const auto& event : events) {
        count += event.value(kind, "") == id ? 1 : 0;
    }
    return count;
}

} // namespace zeb::e2e
