/*
 * Builds a temporary profile for one test: a fresh temporary folder, the XDG data, config, cache
 * and state variables pointing at folders inside it, a resources bundle given or generated, and a
 * settings store. The environment and the main bundle are set before
 * AppDirectories::settingsFile() is asked for the store's path.
 */
#include "support/TestProfile.h"

#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace zeb::test {

struct TestProfile::Settings {
    std::unique_ptr<DeviceStorageManager> manager;
};

TestProfile::TestProfile(const std::string& resourcesPath) : settings_(new Settings) {
    // The XXXXXX is replaced with a unique name; null means no folder could be made.
    gchar* folder = g_dir_make_tmp("zeb-test-XXXXXX", nullptr);
    if (!folder) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    root_ = folder;
    g_free(folder);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        auto path = root_ + "/" + variable;
        std::filesystem::create_directories(path);
        // TRUE replaces values the environment already had, so paths come only from the temporary
        // folder.
        g_setenv(variable, path.c_str(), TRUE);
    }
    // An empty path means a minimal bundle is generated inside the profile.
    if (resourcesPath.empty()) {
        resources_ = root_ + "/resources";
        writeFile("resources/info.json",
                  R"({"CFBundleIdentifier":"com.example.zeb-test","CFBundleName":"ZebTest",)"
                  R"("CFBundleShortVersionString":"3.2.1","CFBundleVersion":"412"})");
        writeFile("resources/sync/webapp/index.html", "<html><body>test</body></html>");
    } else {
        resources_ = resourcesPath;
    }
    Bundle::setMain(resources_);
    settings_->manager = std::make_unique<DeviceStorageManager>(AppDirectories::settingsFile());
}

TestProfile::~TestProfile() {
    // The settings store goes before its folder is removed.
    delete settings_;
    std::error_code ignored;
    // Errors are collected into ignored so the destructor never throws.
    std::filesystem::remove_all(root_, ignored);
}

std::string TestProfile::writeFile(const std::string& relativePath, const std::string& contents) const {
    std::filesystem::path path = std::filesystem::path(root_) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // Writing fails loudly with an exception rather than leaving a test on a missing file.
    if (!FileContents::writeAtomically(path.string(), contents)) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

} // namespace zeb::test
