#pragma once

#include "bridge/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// One entry of a file map: a web-app file by its storage path.
struct File {
    std::string path;
    std::string md5;
    std::int64_t ts = 0;
    std::int64_t size = 0;

    bool operator==(const File&) const = default;
};

// The file map of the editor's files, as the content server publishes it and the databases
// store it under "rdw-filemap.json".
struct RDWFilemap {
    std::optional<std::int64_t> ts;
    std::optional<std::vector<File>> files;

    // The map of the JSON text; an error for malformed JSON, a missing entry key or a path
    // listed twice (which would make the comparison ambiguous).
    static Result<RDWFilemap> decode(const std::string& text);
    std::string encode() const;
    const std::vector<File>& entries() const;
};

void to_json(nlohmann::json& json, const File& file);
void from_json(const nlohmann::json& json, File& file);
void to_json(nlohmann::json& json, const RDWFilemap& filemap);
void from_json(const nlohmann::json& json, RDWFilemap& filemap);

} // namespace zeb
