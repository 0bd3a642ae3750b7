#include "pictures/render/RenditionFacts.h"

#include "bridge/LocalURL.h"
#include "bridge/ValueEncoding.h"
#include "core/files/FileAttributes.h"
#include "core/files/Hashing.h"
#include "core/LruCache.h"
#include "pictures/render/ImageRenderer.h"

#include <sys/stat.h>

#include <tuple>

namespace zeb {
namespace {

constexpr std::size_t kCapacity = 2'000;

// Which file is at the path: renditions are written beside their place and renamed there, so a
// new rendition is a new file. Times say nothing here: every use of a rendition sets them.
using Stamp = std::tuple<dev_t, ino_t, off_t>;

std::optional<Stamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Stamp(info.st_dev, info.st_ino, info.st_size);
}

struct KnownFacts {
    Stamp stamp;
    ScaledImageWithExtendedData facts;
};

LruCache<std::string, KnownFacts>& knownFacts() {
    static auto* cache = new LruCache<std::string, KnownFacts>(kCapacity);
    return *cache;
}

ScaledImageWithExtendedData read(const std::string& rendition) {
    ScaledImageWithExtendedData data;
    // The address on the local-file route, as a plain rendition answer gives it.
    data.url = nlohmann::json::parse(encodeValue(LocalURL::forFile(rendition))).get<std::string>();
    data.checksum = checksumOfFile(rendition);
    if (auto properties = ImageRenderer::properties(rendition)) {
        data.resizedWidth = static_cast<double>(properties->width);
        data.resizedHeight = static_cast<double>(properties->height);
    }
    data.uploadSize = FileAttributes::sizeOfFile(rendition);
    return data;
}

} // namespace

ScaledImageWithExtendedData RenditionFacts::of(const std::string& rendition) {
    if (auto known = remembered(rendition)) {
        return *known;
    }
    auto before = stampOf(rendition);
    auto facts = read(rendition);
    // Kept only when the file did not change while it was read.
    if (before && before == stampOf(rendition)) {
        knownFacts().setObject(rendition, KnownFacts{*before, facts});
    }
    return facts;
}

std::optional<ScaledImageWithExtendedData> RenditionFacts::remembered(const std::string& rendition) {
    auto known = knownFacts().objectForKey(rendition);
    if (!known || known->stamp != stampOf(rendition)) {
        return std::nullopt;
    }
    return known->facts;
}

} // namespace zeb
