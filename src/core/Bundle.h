#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zeb {

// The application bundle: the resources folder with info.json (the Info values), the string
// tables and the "sync" content.
class Bundle {
public:
    explicit Bundle(std::string resourcesPath);

    static void setMain(const std::string& resourcesPath);
    static Bundle& main();

    const std::string& resourcesPath() const { return resourcesPath_; }
    // The path of an existing resource "name.extension" in the subdirectory, or none.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& extension,
                                               const std::string& subdirectory = "") const;
    std::optional<std::string> readResource(const std::string& name, const std::string& extension,
                                            const std::string& subdirectory = "") const;

    const nlohmann::json& info() const { return info_; }
    // What keeps info.json from being used: unreadable, not a JSON object, or without an
    // identifier that can name the program's folders. None for a sound file.
    const std::optional<std::string>& infoFault() const { return infoFault_; }
    // An Info value as text; empty text when it is missing or not text.
    std::string infoString(const std::string& key) const;
    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
    // The translation of the key from the string table of the user's language, else English,
    // else the key itself.
    std::string localizedString(const std::string& key) const;

private:
    std::string resourcesPath_;
    nlohmann::json info_;
    std::optional<std::string> infoFault_;
    nlohmann::json strings_;
};

} // namespace zeb
