/*
 * Loads the application's resources folder: info.json for the Info values, and the string tables
 * merged from English and the user's first available language. An unusable info.json is recorded
 * as a fault rather than stopping the program. One process-wide main bundle is installed by
 * setMain and reached through main(), which stops the program if it is used before setMain.
 * Resource lookups resolve names against the resources folder and report missing files as none.
 */
#include "core/Bundle.h"

#include "core/FatalError.h"
#include "core/files/FileContents.h"
#include "core/Log.h"

#include <glib.h>

#include <filesystem>
#include <memory>

namespace zeb {
namespace {

// A function-local static, so the holder exists on first use whatever the static initialization
// order; setMain replaces any earlier bundle.
std::unique_ptr<Bundle>& mainBundle() {
    static std::unique_ptr<Bundle> bundle;
    return bundle;
}

// The file's JSON object; an empty one, with the reason in `fault`, for anything else.
nlohmann::json readJSONFile(const std::string& path, std::string* fault = nullptr) {
    std::string message;
    auto text = FileContents::read(path, static_cast<std::size_t>(-1), &message);
    nlohmann::json parsed;
    if (!text) {
        message = "cannot be read (" + message + ")";
    } else {
        try {
            parsed = nlohmann::json::parse(*text);
            message = parsed.is_object() ? "" : "is not a JSON object";
        } catch (const nlohmann::json::parse_error& error) {
            message = std::string("is not valid JSON: ") + error.what();
        }
    }
    if (fault) {
        *fault = message;
    }
    // Any fault gives an empty object rather than partly usable data, so callers can still look
    // keys up.
    return message.empty() ? parsed : nlohmann::json::object();
}

// The identifier names the program's folders under the XDG roots, so it must be one plain name.
bool isUsableIdentifier(const nlohmann::json& info) {
    auto found = info.find("CFBundleIdentifier");
    if (found == info.end() || !found->is_string()) {
        return false;
    }
    auto identifier = found->get<std::string>();
    // Rejects names that would not stay one folder: "com.example.app" passes, while "a/b", ".." or
    // an empty name would leave or collapse the XDG root.
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find('/') == std::string::npos && identifier.find('\0') == std::string::npos;
}

nlohmann::json loadStrings(const std::string& resourcesPath) {
    auto strings = readJSONFile(resourcesPath + "/strings/en.json");
    // g_get_language_names lists the user's languages from most to least preferred and ends with
    // "C", for example fr_FR.UTF-8, fr_FR, fr, C. The first of these with a table file is merged
    // over English, replacing its keys. Reaching C or en first keeps plain English.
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

// strings_ is built from resourcesPath_ in the initializer list, which works only because
// resourcesPath_ is declared before strings_.
Bundle::Bundle(std::string resourcesPath)
    : resourcesPath_(std::move(resourcesPath)), strings_(loadStrings(resourcesPath_)) {
    auto infoPath = resourcesPath_ + "/info.json";
    std::string fault;
    info_ = readJSONFile(infoPath, &fault);
    // A readable object without a usable identifier still counts as a fault; the Info values stay
    // loaded either way.
    if (fault.empty() && !isUsableIdentifier(info_)) {
        fault = "has no usable \"CFBundleIdentifier\" (a non-empty name without \"/\")";
    }
    if (!fault.empty()) {
        infoFault_ = infoPath + " " + fault;
    }
}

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
    // A missing path and a filesystem error both give none, since the error_code overload does not
    // throw. lexically_normal folds segments such as "./" out of the returned path.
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
