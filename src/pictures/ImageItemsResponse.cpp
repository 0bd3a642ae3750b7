/*
 * Turns a listing's folders and pictures into the JSON text sent to the page. Each item becomes an
 * ordered object whose "type" tells a folder from a picture. encodeValue joins one slice's items
 * by hand with the slice's flags into {"items":[...],"flags":{...}}, and drops any item whose text
 * cannot be dumped.
 */
#include "pictures/ImageItemsResponse.h"

#include "bridge/LocalURL.h"
#include "core/Log.h"
#include "pictures/Image.h"
#include "pictures/ImageFolder.h"

#include <cmath>

namespace zeb {
namespace {

// Flags go out as the strings "true" and "false", not as JSON booleans.
const char* textOf(bool value) {
    return value ? "true" : "false";
}

// Seconds become whole milliseconds rounded down, e.g. 1.2349 s gives 1234; an absent time becomes
// JSON null.
nlohmann::ordered_json millisecondsOrNull(const std::optional<double>& seconds) {
    if (!seconds) {
        return nullptr;
    }
    return std::floor(*seconds * 1000.0);
}

} // namespace

nlohmann::ordered_json jsonOfFolder(ImageFolder& folder) {
    auto icon = folder.icon();
    nlohmann::ordered_json json;
    json["type"] = "folder";
    json["id"] = folder.identifier();
    json["name"] = folder.name().value_or("");
    // A folder without an icon gets an empty string rather than null.
    json["icon"] = icon ? LocalURL::forFile(*icon).url : "";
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
    // Always 1 here: the picture's own orientation is not passed on.
    json["orientation"] = 1;
    json["lastModified"] = millisecondsOrNull(picture.lastModified());
    return json;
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
    // items starts as "[", so a size above 1 means an item is already written and the next one
    // needs a comma; skipped items leave no stray comma.
    for (const auto& item : response.items) {
        std::string text;
        try {
            text = jsonOfItem(item).dump();
        } catch (const nlohmann::json::type_error& error) {
            ZLOG_WARNING("Skipping a listing entry that is not valid UTF-8: {}", error.what());
            continue;
        }
        if (items.size() > 1) {
            items += ',';
        }
        items += text;
    }
    return "{\"items\":" + items + "],\"flags\":" + jsonOfFlags(response.flags).dump() + "}";
}

} // namespace zeb
