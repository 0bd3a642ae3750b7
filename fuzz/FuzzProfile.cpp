/*
 * Makes one temporary profile per process on the first call to shared() and never frees it, so it
 * stays usable during exit. The constructor points the four XDG variables at subfolders, lowers
 * logging to errors, writes a minimal bundle and makes it the main bundle. An atexit handler
 * deletes the folder through a heap copy of its path. folder() and writeFile() create missing
 * directories first.
 */
#include "FuzzProfile.h"

#include "core/Bundle.h"
#include "core/files/FileContents.h"
#include "core/Log.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zeb::fuzz {
namespace {

std::string* profileRoot = nullptr;

void removeProfile() {
    std::error_code ignored;
    std::filesystem::remove_all(*profileRoot, ignored);
}

} // namespace

const FuzzProfile& FuzzProfile::shared() {
    static const FuzzProfile* profile = new FuzzProfile();
    return *profile;
}

FuzzProfile::FuzzProfile() {
    gchar* made = g_dir_make_tmp("zeb-fuzz-XXXXXX", nullptr);
    if (!made) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    root_ = made;
    g_free(made);
    profileRoot = new std::string(root_);
    std::atexit(removeProfile);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        g_setenv(variable, folder(variable).c_str(), TRUE);
    }
    // Failures the inputs cause are expected by the thousand; only crashes matter here.
    g_setenv("ZEB_LOG_LEVEL", "error", TRUE);
    writeFile("resources/info.json", R"({"CFBundleIdentifier":"com.example.zeb-fuzz","CFBundleName":"ZebFuzz",)"
                                     R"("CFBundleShortVersionString":"1.0","CFBundleVersion":"1"})");
    writeFile("resources/sync/webapp/index.html", "<html></html>");
    Bundle::setMain(root_ + "/resources");
}

std::string FuzzProfile::folder(const std::string& name) const {
    auto path = root_ + "/" + name;
    std::filesystem::create_directories(path);
    return path;
}

std::string FuzzProfile::writeFile(const std::string& name, const std::string& bytes) const {
    auto path = std::filesystem::path(root_) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

} // namespace zeb::fuzz
