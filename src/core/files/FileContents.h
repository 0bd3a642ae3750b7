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
    // The whole contents of a regular file; none for anything else (a FIFO, a device, a
    // folder), which is never waited on, and none for a file larger than `limit` bytes.
    // The failure's description goes to `errorMessage` when given.
    static std::optional<std::string> read(const std::string& path,
                                           std::size_t limit = static_cast<std::size_t>(-1),
                                           std::string* errorMessage = nullptr);
    // Opens a regular file for reading without ever blocking on the open; -1 for anything else
    // (errno tells why: EINVAL for a file that is not regular).
    static int openRegular(const std::string& path);
    // Writes through a temporary file in the same folder and a rename, so readers never see
    // a half-written file.
    static bool writeAtomically(const std::string& path, const std::string& contents,
                                std::string* errorMessage = nullptr);
};

} // namespace zeb
