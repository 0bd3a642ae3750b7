#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeb {

// Whole-file reads and atomic whole-file writes, and complete reads and writes on an open
// descriptor (short transfers and interruptions are retried; errno tells a failure).
class FileContents {
public:
    static bool writeAll(int descriptor, std::string_view bytes);
    // False when the file ends before `size` bytes.
    static bool readExactly(int descriptor, char* buffer, std::size_t size);
    static std::optional<std::string> read(const std::string& path);
    // Writes through a temporary file in the same folder and a rename, so readers never see
    // a half-written file.
    static bool writeAtomically(const std::string& path, const std::string& contents,
                                std::string* errorMessage = nullptr);
};

} // namespace zeb
