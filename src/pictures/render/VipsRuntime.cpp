#include "pictures/render/VipsRuntime.h"

#include "core/FatalError.h"
#include "pictures/metadata/PictureFile.h"

#include <vips/vips.h>

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace zeb {
namespace {

struct AllowedLoader {
    const char* className;
    const char* nickname;
    std::vector<std::string> mimeTypes;
};

const std::array<AllowedLoader, 6>& allowedLoaders() {
    static const std::array<AllowedLoader, 6> loaders{{
        {"VipsForeignLoadJpeg", "jpegload", {"image/jpeg"}},
        {"VipsForeignLoadPng", "pngload", {"image/png"}},
        {"VipsForeignLoadWebp", "webpload", {"image/webp"}},
        {"VipsForeignLoadTiff", "tiffload", {"image/tiff"}},
        {"VipsForeignLoadNsgif", "gifload", {"image/gif"}},
        {"VipsForeignLoadHeif", "heifload", {"image/heif", "image/heic", "image/avif"}},
    }};
    return loaders;
}

bool loaderExists(const char* className) {
    return g_type_from_name(className) != 0;
}

void startOnce() {
    if (VIPS_INIT("zeb-desktop") != 0) {
        fatalError(std::string("Could not start libvips: ") + vips_error_buffer());
    }
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const auto& loader : allowedLoaders()) {
        vips_operation_block_set(loader.className, FALSE);
    }
    // Renders run one per pool thread; the operation cache would keep decoded pictures alive.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
}

} // namespace

void VipsRuntime::start() {
    static std::once_flag started;
    std::call_once(started, startOnce);
}

std::optional<std::string> VipsRuntime::allowedLoader(const std::string& path) {
    start();
    PictureFile file(path);
    if (!file) {
        return std::nullopt;
    }
    // Only the allowed loaders look at the file's first bytes: finding the loader through
    // libvips asks every loader it has, which costs more than reading the header.
    for (const auto& loader : allowedLoaders()) {
        if (loaderExists(loader.className) && vips_foreign_is_a(loader.nickname, file.path().c_str())) {
            return std::string(loader.nickname);
        }
    }
    vips_error_clear();
    return std::nullopt;
}

VipsImage* VipsRuntime::load(const std::string& path, bool sequential) {
    auto loader = allowedLoader(path);
    return loader ? load(*loader, path, sequential) : nullptr;
}

VipsImage* VipsRuntime::load(const std::string& loader, const std::string& path, bool sequential,
                              std::string* message) {
    // The loader reads the file checked here, by its name in /proc, which the image keeps open
    // for the pixels it reads later. No "[options]" suffix is read from the name.
    auto file = std::make_unique<PictureFile>(path);
    VipsImage* image = nullptr;
    // libvips keeps one message buffer for the process: what an earlier call left is no part
    // of this failure.
    vips_error_clear();
    if (!*file || vips_call(loader.c_str(), file->path().c_str(), &image, "access",
                            sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM, nullptr) != 0) {
        if (message) {
            *message = *file ? vips_error_buffer() : "not a regular file that opens";
        }
        vips_error_clear();
        return nullptr;
    }
    g_object_set_data_full(G_OBJECT(image), "zeb-picture-file", file.release(),
                           [](gpointer held) { delete static_cast<PictureFile*>(held); });
    return image;
}

std::string VipsRuntime::takeMessage() {
    std::string message = vips_error_buffer();
    vips_error_clear();
    return message;
}

std::vector<std::string> VipsRuntime::readableTypeIdentifiers() {
    start();
    std::vector<std::string> types;
    for (const auto& loader : allowedLoaders()) {
        if (loaderExists(loader.className)) {
            types.insert(types.end(), loader.mimeTypes.begin(), loader.mimeTypes.end());
        }
    }
    return types;
}

} // namespace zeb
