#pragma once

#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zeb::bench {

// A profile of its own under `root` for a benchmark that needs the program's folders: a
// minimal bundle, the XDG folders and a settings store.
inline void setUpProfile(const std::string& root) {
    std::filesystem::create_directories(root + "/resources");
    std::ofstream(root + "/resources/info.json")
        << R"({"CFBundleIdentifier":"com.example.zeb-bench","CFBundleName":"ZebBench","CFBundleShortVersionString":"1.0"})";
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        setenv(variable, (root + "/" + variable).c_str(), 1);
    }
    Bundle::setMain(root + "/resources");
    new DeviceStorageManager(root + "/settings.json");
}

} // namespace zeb::bench
