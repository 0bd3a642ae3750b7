#pragma once

#include <optional>
#include <string>

namespace zeb {

// Whole-file reads and atomic whole-file writes.
class FileContents {
public:
    static std::optional<std::string> read(const std::string& path);
    // Writes through a temporary file in the same folder and a rename, so readers never see
    // a half-written file.
    static bool writeAtomically(const std::string& path, const std::string& contents,
                                std::string* errorMessage = nullptr);
};

} // namespace zeb
