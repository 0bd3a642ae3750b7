#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// Attributes of a file, read without opening it.
class FileAttributes {
public:
    // The size in bytes; 0 (logged) when it cannot be read.
    static std::int64_t sizeOfFile(const std::string& path);
    // Seconds since 1970 with the nanoseconds as fraction; none when the file cannot be read.
    static std::optional<double> modificationTime(const std::string& path);
    // The birth time where the file system records one (statx), else the modification time.
    static std::optional<double> creationOrModificationTime(const std::string& path);
};

} // namespace zeb
