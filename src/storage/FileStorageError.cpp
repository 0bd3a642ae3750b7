/*
 * Maps each storage error case to its name and back from a raw integer through one table, and
 * encodes errors as decimal text.
 */
#include "storage/FileStorageError.h"

#include <array>
#include <utility>

namespace zeb {
namespace {

constexpr std::array<std::pair<FileStorageError, const char*>, 9> kNames{{
    {FileStorageError::noError, "noError"},
    {FileStorageError::defaultError, "defaultError"},
    {FileStorageError::unknownError, "unknownError"},
    {FileStorageError::inputMissing, "inputMissing"},
    {FileStorageError::inputInvalid, "inputInvalid"},
    {FileStorageError::versionMismatch, "versionMismatch"},
    {FileStorageError::fileNotFound, "fileNotFound"},
    {FileStorageError::fileExists, "fileExists"},
    {FileStorageError::fileIO, "fileIO"},
}};

} // namespace

// A case missing from kNames is named unknownError, and fileStorageErrorFromRawValue rejects its
// value.
const char* caseName(FileStorageError error) {
    for (const auto& [value, name] : kNames) {
        if (value == error) {
            return name;
        }
    }
    return "unknownError";
}

std::optional<FileStorageError> fileStorageErrorFromRawValue(long long rawValue) {
    for (const auto& [value, name] : kNames) {
        if (static_cast<long long>(value) == rawValue) {
            return value;
        }
    }
    return std::nullopt;
}

// fileNotFound, for example, encodes as "100".
std::string encodeError(FileStorageError error) {
    return std::to_string(static_cast<int>(error));
}

} // namespace zeb
