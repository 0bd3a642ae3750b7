/*
 * Decoders for the general object's request parameters, found by nlohmann::json through
 * argument-dependent lookup. at() throws when a key is missing, and a type name outside caseName's
 * three throws std::invalid_argument.
 */
#pragma once

#include "shell/objects/GeneralManager.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace zeb {

struct NotificationRequest {
    std::string message;
    double duration = 0;
    NotificationType type = NotificationType::toast;
};

struct RemoveCookieRequest {
    std::string url;
    std::string name;
};

inline void from_json(const nlohmann::json& json, NotificationType& type) {
    // Matches against caseName so that page strings and logged names stay the same; for example,
    // "banner" gives NotificationType::banner.
    auto text = json.get<std::string>();
    for (auto candidate : {NotificationType::toast, NotificationType::banner, NotificationType::badge}) {
        if (text == caseName(candidate)) {
            type = candidate;
            return;
        }
    }
    throw std::invalid_argument("Cannot initialize NotificationType from invalid String value " + text);
}

inline void from_json(const nlohmann::json& json, NotificationRequest& request) {
    json.at("message").get_to(request.message);
    json.at("duration").get_to(request.duration);
    json.at("type").get_to(request.type);
}

inline void from_json(const nlohmann::json& json, RemoveCookieRequest& request) {
    json.at("url").get_to(request.url);
    json.at("name").get_to(request.name);
}

} // namespace zeb
