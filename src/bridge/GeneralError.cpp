/*
 * Converts GeneralError between its cases, their names and raw integers through a single table. It
 * encodes errors as decimal text for the page. Its JSON conversion writes the raw value and throws
 * when reading an integer that no case has.
 */
#include "bridge/GeneralError.h"

#include <array>
#include <utility>

namespace zeb {
namespace {

// Lists each of the 20 enumerators once. Both lookups scan it linearly, so a case left out here
// has no name and cannot be decoded.
constexpr std::array<std::pair<GeneralError, const char*>, 20> kNames{{
    {GeneralError::noError, "noError"},
    {GeneralError::defaultError, "defaultError"},
    {GeneralError::unknown, "unknown"},
    {GeneralError::inputMissing, "inputMissing"},
    {GeneralError::inputInvalid, "inputInvalid"},
    {GeneralError::versionMismatch, "versionMismatch"},
    {GeneralError::fileNotFound, "fileNotFound"},
    {GeneralError::fileExists, "fileExists"},
    {GeneralError::io, "io"},
    {GeneralError::pictureNotExists, "pictureNotExists"},
    {GeneralError::pictureAuthorizationNotDetermined, "pictureAuthorizationNotDetermined"},
    {GeneralError::pictureAuthorizationRestricted, "pictureAuthorizationRestricted"},
    {GeneralError::pictureAuthorizationDenied, "pictureAuthorizationDenied"},
    {GeneralError::pictureChanged, "pictureChanged"},
    {GeneralError::pictureScalingFailed, "pictureScalingFailed"},
    {GeneralError::pictureAlreadyReserved, "pictureAlreadyReserved"},
    {GeneralError::pictureReservationError, "pictureReservationError"},
    {GeneralError::httpConnectionFailure, "httpConnectionFailure"},
    {GeneralError::httpCancelled, "httpCancelled"},
    {GeneralError::httpStatusError, "httpStatusError"},
}};

} // namespace

// A value outside the table, for example a cast 7, gets the same name as the unknown case.
const char* caseName(GeneralError error) {
    for (const auto& [value, name] : kNames) {
        if (value == error) {
            return name;
        }
    }
    return "unknown";
}

// Only exact raw values match. For example 12 gives inputInvalid, and 11 gives none.
std::optional<GeneralError> generalErrorFromRawValue(long long rawValue) {
    for (const auto& [value, name] : kNames) {
        if (static_cast<long long>(value) == rawValue) {
            return value;
        }
    }
    return std::nullopt;
}

// The page receives the raw value as decimal text, so inputInvalid becomes "12".
std::string encodeError(GeneralError error) {
    return std::to_string(static_cast<int>(error));
}

// Any integer passes through unchecked, whether or not a case has that value.
std::string encodeError(long long integer) {
    return std::to_string(integer);
}

// Every value other than parametersMissing is named noCallbackRegistered.
const char* caseName(WebCommError error) {
    return error == WebCommError::parametersMissing ? "parametersMissing" : "noCallbackRegistered";
}

} // namespace zeb

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zeb {

void to_json(nlohmann::json& json, GeneralError error) {
    json = static_cast<int>(error);
}

void from_json(const nlohmann::json& json, GeneralError& error) {
    // get<long long> throws nlohmann's type_error for a non-numeric JSON value before the range
    // check is reached.
    auto value = generalErrorFromRawValue(json.get<long long>());
    if (!value) {
        throw std::invalid_argument("Cannot initialize GeneralError from invalid value " + json.dump());
    }
    error = *value;
}

} // namespace zeb
