#pragma once

#include "pictures/model/ImageItem.h"
#include "pictures/model/ItemsFlags.h"
#include "pictures/model/PictureError.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zeb {

// One slice of a folder listing, or the failure that ends a listing which cannot go on.
struct ImageItemsResponse {
    std::vector<ImageItem> items;
    ItemsFlags flags;
    std::optional<PictureError> failure;
};

// The JSON forms the page receives. Folders and pictures read their attributes here, so
// encode on the thread that may do file work, not the main thread.
nlohmann::ordered_json jsonOfFolder(ImageFolder& folder);
nlohmann::ordered_json jsonOfPicture(Image& picture);
nlohmann::ordered_json jsonOfItem(const ImageItem& item);
nlohmann::ordered_json jsonOfFlags(const ItemsFlags& flags);
// The text of `jsonOfPicture(picture).dump()`, written without building the JSON object, for
// listings of thousands; none where that would fail: a text that is not valid UTF-8.
std::optional<std::string> textOfPicture(Image& picture);
// Items whose texts are not valid UTF-8 (legal in Linux file names) cannot be JSON and are
// left out, so the slice itself, and with it the final slice of a listing, always encodes.
std::string encodeValue(const ImageItemsResponse& response);

} // namespace zeb
