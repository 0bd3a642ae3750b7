#include "core/Bundle.h"

#include "core/FatalError.h"
#include "core/FileContents.h"
#include "core/Log.h"

#include <glib.h>

#include <filesystem>
#include <memory>

namespace zeb {
namespace {

std::unique_ptr<Bundle>& mainBundle() {
    static std::unique_ptr<Bundle> bundle;
    return bundle;
}

nlohmann::json readJSONFile(const std::string& path) {
    auto text = FileContents::read(path);
    if (!text) {
        return nlohmann::json::object();
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

nlohmann::json loadStrings(const std::string& resourcesPath) {
    auto strings = readJSONFile(resourcesPath + "/strings/en.json");
    for (const gchar* const* language = g_get_language_names(); *language; ++language) {
        std::string name = *language;
        if (name == "C" || name == "en") {
            break;
        }
        auto path = resourcesPath + "/strings/" + name + ".json";
        if (std::filesystem::exists(path)) {
            strings.update(readJSONFile(path));
            break;
        }
    }
    return strings;
}

} // namespace

Bundle::Bundle(std::string resourcesPath)
    : resourcesPath_(std::move(resourcesPath)), info_(readJSONFile(resourcesPath_ + "/info.json")),
      strings_(loadStrings(resourcesPath_)) {}

void Bundle::setMain(const std::string& resourcesPath) {
    mainBundle() = std::make_unique<Bundle>(resourcesPath);
}

Bundle& Bundle::main() {
    auto& bundle = mainBundle();
    if (!bundle) {
        fatalError("The application bundle was used before its resources folder was set");
    }
    return *bundle;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& extension,
                                                   const std::string& subdirectory) const {
    std::filesystem::path path(resourcesPath_);
    if (!subdirectory.empty()) {
        path /= subdirectory;
    }
    path /= extension.empty() ? name : name + "." + extension;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path.lexically_normal().string();
}

std::optional<std::string> Bundle::readResource(const std::string& name,
                                                const std::string& extension,
                                                const std::string& subdirectory) const {
    auto path = pathForResource(name, extension, subdirectory);
    return path ? FileContents::read(*path) : std::nullopt;
}

std::string Bundle::infoString(const std::string& key) const {
    auto found = info_.find(key);
    return found != info_.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string Bundle::localizedString(const std::string& key) const {
    auto found = strings_.find(key);
    return found != strings_.end() && found->is_string() ? found->get<std::string>() : key;
}

} // namespace zeb
