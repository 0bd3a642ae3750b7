#include "updates/RDWFilemap.h"

#include <set>
#include <stdexcept>

namespace zeb {
namespace {

// A whole number of the map (a time stamp, a size). A float is cut to its whole part, and one
// beyond the 64-bit range is refused: the JSON library would convert it with undefined behaviour.
std::int64_t wholeNumber(const nlohmann::json& value) {
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
            throw std::out_of_range("number beyond the 64-bit range");
        }
        return static_cast<std::int64_t>(number);
    }
    return value.get<std::int64_t>();
}

} // namespace

void to_json(nlohmann::json& json, const File& file) {
    json = nlohmann::json{{"path", file.path}, {"md5", file.md5}, {"ts", file.ts}, {"size", file.size}};
}

void from_json(const nlohmann::json& json, File& file) {
    json.at("path").get_to(file.path);
    json.at("md5").get_to(file.md5);
    file.ts = wholeNumber(json.at("ts"));
    file.size = wholeNumber(json.at("size"));
}

void to_json(nlohmann::json& json, const RDWFilemap& filemap) {
    json = nlohmann::json::object();
    if (filemap.ts) {
        json["ts"] = *filemap.ts;
    }
    if (filemap.files) {
        json["files"] = *filemap.files;
    }
}

void from_json(const nlohmann::json& json, RDWFilemap& filemap) {
    if (auto ts = json.find("ts"); ts != json.end() && !ts->is_null()) {
        filemap.ts = wholeNumber(*ts);
    }
    if (auto files = json.find("files"); files != json.end() && !files->is_null()) {
        filemap.files = files->get<std::vector<File>>();
    }
}

Result<RDWFilemap> RDWFilemap::decode(const std::string& text) {
    RDWFilemap filemap;
    try {
        filemap = nlohmann::json::parse(text).get<RDWFilemap>();
    } catch (const std::exception& error) {
        return Error(std::string("the file map cannot be decoded: ") + error.what());
    }
    std::set<std::string> paths;
    for (const auto& file : filemap.entries()) {
        if (!paths.insert(file.path).second) {
            return Error("the file map lists a path twice: " + file.path);
        }
    }
    return filemap;
}

std::string RDWFilemap::encode() const {
    // Keys in declaration order, as the content server and the page expect them.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (ts) {
        json["ts"] = *ts;
    }
    if (files) {
        json["files"] = nlohmann::ordered_json::array();
        for (const auto& file : *files) {
            json["files"].push_back({{"path", file.path}, {"md5", file.md5}, {"ts", file.ts}, {"size", file.size}});
        }
    }
    return json.dump();
}

const std::vector<File>& RDWFilemap::entries() const {
    static const std::vector<File> none;
    return files ? *files : none;
}

} // namespace zeb
