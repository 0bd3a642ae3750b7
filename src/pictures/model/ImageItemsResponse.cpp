/*
 * Turns listing slices into the JSON text the page receives. Folders and flags go through nlohmann
 * objects, while pictures, the bulk of a listing, are written straight into a string by
 * textOfPicture, whose escaping and number forms copy nlohmann's dump so both paths give the same
 * text. encodeValue joins the items of one slice and drops any whose strings are not valid UTF-8,
 * keeping the rest of the slice.
 */
#include "pictures/model/ImageItemsResponse.h"

#include "bridge/LocalURL.h"
#include "core/Log.h"
#include "pictures/model/Image.h"
#include "pictures/model/ImageFolder.h"

#include <glib.h>

#include <cmath>
#include <cstdio>

namespace zeb {
namespace {

const char* textOf(bool value) {
    return value ? "true" : "false";
}

nlohmann::ordered_json millisecondsOrNull(const std::optional<double>& seconds) {
    if (!seconds) {
        return nullptr;
    }
    // Floors, so 1.9996 s becomes 1999 ms and a time before 1970 rounds down, -0.0005 s to -1 ms.
    return std::floor(*seconds * 1000.0);
}

// `value` as a JSON string, escaped as nlohmann's serializer does (short forms, \u00xx for
// other control characters, everything else as it is); false for text that is not UTF-8.
bool appendString(std::string& out, const std::string& value) {
    // nlohmann's dump throws on invalid UTF-8; checking first lets the caller drop the item
    // instead.
    if (!g_utf8_validate_len(value.data(), value.size(), nullptr)) {
        return false;
    }
    out += '"';
    for (char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                // Bytes of 0x80 and up, already checked as UTF-8, are copied unescaped, as
                // nlohmann's default dump does.
                out += c;
            }
        }
    }
    out += '"';
    return true;
}

// Milliseconds as nlohmann writes the double: whole numbers of up to 15 digits end in ".0".
void appendMilliseconds(std::string& out, const std::optional<double>& seconds) {
    auto value = millisecondsOrNull(seconds);
    // Below 1e15 the floored double is a whole number that fits an int64, so 1700000000123 ms is
    // written 1700000000123.0 as dump would; null and larger values go through dump itself.
    if (value.is_number_float() && std::abs(value.get<double>()) < 1e15) {
        out += std::to_string(static_cast<std::int64_t>(value.get<double>()));
        out += ".0";
    } else {
        out += value.dump();
    }
}

} // namespace

nlohmann::ordered_json jsonOfFolder(ImageFolder& folder) {
    auto icon = folder.icon();
    nlohmann::ordered_json json;
    json["type"] = "folder";
    json["id"] = folder.identifier();
    json["name"] = folder.name().value_or("");
    // An absent icon is sent as an empty string, not as null.
    json["icon"] = icon ? LocalURL::forFile(*icon).url : "";
    // removable, like the flags, is sent as the string "true" or "false", not as a JSON boolean.
    json["removable"] = textOf(folder.removable());
    return json;
}

nlohmann::ordered_json jsonOfPicture(Image& picture) {
    auto size = picture.pixelSize();
    nlohmann::ordered_json json;
    json["type"] = "picture";
    json["id"] = picture.identifier();
    json["name"] = picture.name();
    json["mimeType"] = picture.mimeType();
    json["filesize"] = picture.filesize();
    json["dimensionX"] = size.width;
    json["dimensionY"] = size.height;
    json["exifDate"] = millisecondsOrNull(picture.exifDate());
    // Orientation is written as 1 for every picture, and the dimensions come from pixelSize, which
    // is already after the EXIF orientation.
    json["orientation"] = 1;
    json["lastModified"] = millisecondsOrNull(picture.lastModified());
    return json;
}

std::optional<std::string> textOfPicture(Image& picture) {
    auto size = picture.pixelSize();
    // The keys and their order must match jsonOfPicture, since this text stands in for its dump.
    std::string out = R"({"type":"picture","id":)";
    out.reserve(320);
    if (!appendString(out, picture.identifier())) {
        return std::nullopt;
    }
    out += R"(,"name":)";
    if (!appendString(out, picture.name())) {
        return std::nullopt;
    }
    out += R"(,"mimeType":)";
    // The MIME type is one of two ASCII constants, so its check cannot fail and the result is
    // ignored.
    appendString(out, picture.mimeType());
    out += R"(,"filesize":)" + std::to_string(picture.filesize());
    out += R"(,"dimensionX":)" + std::to_string(size.width);
    out += R"(,"dimensionY":)" + std::to_string(size.height);
    out += R"(,"exifDate":)";
    appendMilliseconds(out, picture.exifDate());
    out += R"(,"orientation":1,"lastModified":)";
    appendMilliseconds(out, picture.lastModified());
    out += '}';
    return out;
}

nlohmann::ordered_json jsonOfItem(const ImageItem& item) {
    if (auto* folder = std::get_if<std::shared_ptr<ImageFolder>>(&item)) {
        return jsonOfFolder(**folder);
    }
    return jsonOfPicture(*std::get<std::shared_ptr<Image>>(item));
}

nlohmann::ordered_json jsonOfFlags(const ItemsFlags& flags) {
    nlohmann::ordered_json json;
    json["isLast"] = textOf(flags.isLast);
    json["wasAborted"] = textOf(flags.wasAborted);
    json["sliceCount"] = flags.sliceCount;
    return json;
}

std::string encodeValue(const ImageItemsResponse& response) {
    // Each item is written out once, on its own, so that one with a name that is not valid
    // UTF-8 is left out instead of failing the whole slice. (Spreading this over the cores
    // costs more in handing over than the few microseconds of each item.)
    std::string items = "[";
    for (const auto& item : response.items) {
        std::string text;
        try {
            const auto* picture = std::get_if<std::shared_ptr<Image>>(&item);
            // Pictures take the direct path; folders are dumped, and a folder name that is not
            // UTF-8 makes dump throw type_error, caught below.
            auto written = picture ? textOfPicture(**picture) : std::optional<std::string>(jsonOfItem(item).dump());
            if (!written) {
                ZLOG_WARNING("Skipping a listing entry that is not valid UTF-8");
                continue;
            }
            text = std::move(*written);
        } catch (const nlohmann::json::type_error& error) {
            ZLOG_WARNING("Skipping a listing entry that is not valid UTF-8: {}", error.what());
            continue;
        }
        // More than the opening bracket means an item is already written and needs a comma first.
        if (items.size() > 1) {
            items += ',';
        }
        items += text;
    }
    return "{\"items\":" + items + "],\"flags\":" + jsonOfFlags(response.flags).dump() + "}";
}

} // namespace zeb
