#pragma once

#include "bridge/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// Packs a folder of web-app files into a bundle database: one tbl_file row per file (JSON
// compressed), tbl_dir rows for the folders that hold files, schema version 1, and the file map
// "rdw-filemap.json" listing every packed file with its MD5, time stamp and size.
// Hidden files and folders are left out, and so are empty files, which the database never stores.
class BundlePacker {
public:
    struct Options {
        std::string webappFolder;
        std::string outputPath;
        std::string schemaScript;
        // The file map's time stamp; the newest file's modification time when absent.
        std::optional<std::int64_t> timestamp;
    };

    static constexpr const char* fileListName = "rdw-filemap.json";

    // Replaces the output only when the whole database was written.
    static Status pack(const Options& options);
};

} // namespace zeb
