#pragma once

#include "bridge/GeneralError.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zeb {

// The failure answer of project operations: a reason and a general error code.
struct ProjectError {
    std::string message;
    GeneralError code = GeneralError::io;

    static ProjectError cancelled() { return {"Cancelled", GeneralError::noError}; }
};

// The message may quote archive content or file names that are not UTF-8; it is made valid so
// that the failure always reaches the page.
void to_json(nlohmann::json& json, const ProjectError& error);
std::string encodeError(const ProjectError& error);

} // namespace zeb
