// Requests of the load/save module: the first byte picks the method, the rest is the URL the
// page asked for. Whatever the URL, nothing outside the module's folder may change.
#include "FuzzProfile.h"

#include "server/LoadSaveModuleWebObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string& folder() {
    static const std::string path = zeb::fuzz::FuzzProfile::shared().folder("load-save/inner");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const methods[] = {"GET", "HEAD", "POST", "DELETE"};
    if (size == 0) {
        return 0;
    }
    const auto& sentinel = zeb::fuzz::FuzzProfile::shared().writeFile("load-save/sentinel", "kept");
    zeb::LoadSaveModuleWebObject module([] { return std::optional<std::string>(folder()); });
    std::string url(reinterpret_cast<const char*>(data) + 1, size - 1);
    module.handle(url, methods[data[0] % 4], std::string("body"), [](zeb::CustomURLResponse) {});
    std::error_code ignored;
    if (!std::filesystem::exists(sentinel, ignored) ||
        std::distance(std::filesystem::directory_iterator(std::filesystem::path(folder()).parent_path()),
                      std::filesystem::directory_iterator()) != 2) {
        std::abort();
    }
    return 0;
}
