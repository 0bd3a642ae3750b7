#pragma once

#include "bridge/Error.h"

#include <optional>
#include <string>

namespace zeb {

// The error codes shared by all web objects; the page sees the raw value.
enum class GeneralError : int {
    noError = 0,
    defaultError = 1,
    unknown = 5,
    inputMissing = 10,
    inputInvalid = 12,
    versionMismatch = 20,
    fileNotFound = 100,
    fileExists = 101,
    io = 110,
    pictureNotExists = 200,
    pictureAuthorizationNotDetermined = 201,
    pictureAuthorizationRestricted = 202,
    pictureAuthorizationDenied = 203,
    pictureChanged = 210,
    pictureScalingFailed = 220,
    pictureAlreadyReserved = 230,
    pictureReservationError = 231,
    httpConnectionFailure = 300,
    httpCancelled = 301,
    httpStatusError = 305,
};

const char* caseName(GeneralError error);
// The case with that raw value; none for any other integer.
std::optional<GeneralError> generalErrorFromRawValue(long long rawValue);
std::string encodeError(GeneralError error);
std::string encodeError(long long integer);
inline Error makeError(GeneralError error) {
    return Error(caseName(error));
}

// The bridge's own errors.
enum class WebCommError { parametersMissing, noCallbackRegistered };
const char* caseName(WebCommError error);
inline Error makeError(WebCommError error) {
    return Error(caseName(error));
}

} // namespace zeb

#include <nlohmann/json_fwd.hpp>

namespace zeb {
// Records carry a GeneralError as its raw value; an unknown value does not decode.
void to_json(nlohmann::json& json, GeneralError error);
void from_json(const nlohmann::json& json, GeneralError& error);
} // namespace zeb
