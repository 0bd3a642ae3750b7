#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeb {

inline constexpr std::string_view fileSystemSourcePrefix = "ZEFileSystemSourcePrefix";

// The identifier of a folder of the folder source: prefix + bookmark name + relative path.
// A "+" inside the relative path survives, since everything after the second "+" is the path.
struct FolderIdentifier {
    std::string bookmark;
    std::string relativePath; // empty for the bookmarked folder itself

    static std::optional<FolderIdentifier> parse(std::string_view text);
    std::string text() const;
};

// The identifier of a picture of the folder source; it names the file only while its size and
// modification time are unchanged. Numbers are written and read locale-independently.
struct PictureIdentifier {
    std::int64_t size = 0;
    double modificationTime = 0; // seconds since 1970
    std::string bookmark;
    std::string relativePath;

    static std::optional<PictureIdentifier> parse(std::string_view text);
    std::string text() const;
    // The shortest decimal text (no exponent) that reads back to the same double, always with
    // a fractional part.
    static std::string timeToken(double seconds);
};

} // namespace zeb
