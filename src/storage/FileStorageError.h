#pragma once

#include <optional>
#include <string>

namespace zeb {

// Failures of the storage layers; the page and the data route see the raw value.
enum class FileStorageError : int {
    noError = 0,
    defaultError = 1,
    unknownError = 5,
    inputMissing = 10,
    inputInvalid = 11,
    versionMismatch = 20,
    fileNotFound = 100,
    fileExists = 101,
    fileIO = 110,
};

const char* caseName(FileStorageError error);
// The case with that raw value; none for any other integer.
std::optional<FileStorageError> fileStorageErrorFromRawValue(long long rawValue);
// The raw value as decimal text, as the page receives it.
std::string encodeError(FileStorageError error);

} // namespace zeb
