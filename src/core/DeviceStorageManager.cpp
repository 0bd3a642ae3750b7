/*
 * Holds the user-defaults store as one JSON object, loaded from the settings file at construction
 * and written back whole after every set or remove. Each key is stored under the name keyName
 * gives it. The typed readers copy the value out under the mutex and then convert it. The instance
 * registers itself through SingleInstance for shared() and releases itself on destruction.
 */
#include "core/DeviceStorageManager.h"

#include "core/AppDirectories.h"
#include "core/SingleInstance.h"
#include "core/files/FileContents.h"
#include "core/Log.h"

#include <filesystem>

namespace zeb {
DeviceStorageManager::DeviceStorageManager(std::string settingsFile)
    : settingsFile_(std::move(settingsFile)), values_(nlohmann::json::object()) {
    SingleInstance<DeviceStorageManager>::claim(this, "DeviceStorageManager must be a singleton");
    // A missing or unreadable file leaves the store empty without logging. Parsing without
    // exceptions turns malformed text into a non-object value, which takes the error branch.
    if (auto text = FileContents::read(settingsFile_)) {
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (parsed.is_object()) {
            values_ = std::move(parsed);
        } else {
            ZLOG_ERROR("The settings file {} is not a JSON object; starting with empty settings",
                       settingsFile_);
        }
    }
}

DeviceStorageManager::~DeviceStorageManager() {
    SingleInstance<DeviceStorageManager>::release(this);
}

DeviceStorageManager& DeviceStorageManager::shared() {
    return SingleInstance<DeviceStorageManager>::get("DeviceStorageManager was used before it was created");
}

const char* DeviceStorageManager::keyName(DeviceStorageKey key) {
    switch (key) {
    case DeviceStorageKey::enableDebugging:
        return "ZEEnableDebugging";
    case DeviceStorageKey::updateFeedOverride:
        return "ZEUpdateFeedURL";
    case DeviceStorageKey::imageCacheVersion:
        return "ZEImageCacheVersion";
    case DeviceStorageKey::loadResourcesFromServer:
        return "ZELoadResourcesFromServer";
    case DeviceStorageKey::analyticsDisabled:
        return "analyticsDisabled";
    case DeviceStorageKey::settingsBuildName:
        return "ZESettingsBuildName";
    case DeviceStorageKey::latestTimeStamp:
        return "kZEBLatestTimeStampKey";
    case DeviceStorageKey::installedTimeStamp:
        return "li";
    case DeviceStorageKey::proxyPort:
        return "ZEProxyPort";
    case DeviceStorageKey::versionNumber:
        return "ZEVersionNumber";
    case DeviceStorageKey::imageCacheSizeLimit:
        return "ZEImageCacheSizeLimit";
    case DeviceStorageKey::automaticUpdateChecksDisabled:
        return "ZEAutomaticUpdateChecksDisabled";
    case DeviceStorageKey::lastUpdateCheck:
        return "ZELastUpdateCheck";
    case DeviceStorageKey::skippedUpdateBuild:
        return "ZESkippedUpdateBuild";
    }
    return "";
}

// Returns a copy, so the lock is released before the caller converts it; a missing key gives null.
nlohmann::json DeviceStorageManager::value(DeviceStorageKey key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(keyName(key));
    return found == values_.end() ? nlohmann::json() : *found;
}

// Accepts several stored forms: true, any non-zero number, or the text "YES", "true" or "1". So
// 0.0, "no", null and objects all read as false.
bool DeviceStorageManager::boolValue(DeviceStorageKey key) const {
    auto stored = value(key);
    if (stored.is_boolean()) return stored.get<bool>();
    if (stored.is_number()) return stored.get<double>() != 0;
    if (stored.is_string()) {
        auto text = stored.get<std::string>();
        return text == "YES" || text == "true" || text == "1";
    }
    return false;
}

std::int64_t DeviceStorageManager::integer(DeviceStorageKey key) const {
    return optionalInteger(key).value_or(0);
}

std::optional<std::int64_t> DeviceStorageManager::optionalInteger(DeviceStorageKey key) const {
    auto stored = value(key);
    // The conversion truncates a floating value, so 2.7 reads as 2. Booleans read as 1 or 0, and
    // text gives none even when it holds digits.
    if (stored.is_number()) return stored.get<std::int64_t>();
    if (stored.is_boolean()) return stored.get<bool>() ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> DeviceStorageManager::text(DeviceStorageKey key) const {
    auto stored = value(key);
    if (stored.is_string()) return stored.get<std::string>();
    return std::nullopt;
}

void DeviceStorageManager::set(DeviceStorageKey key, nlohmann::json newValue) {
    std::lock_guard lock(mutex_);
    values_[keyName(key)] = std::move(newValue);
    // save runs while this call still holds mutex_, so concurrent changes reach the file one at a
    // time.
    save();
}

void DeviceStorageManager::remove(DeviceStorageKey key) {
    std::lock_guard lock(mutex_);
    values_.erase(keyName(key));
    save();
}

// Expects mutex_ to be held. Creates the parent folder first, since it may not exist yet. Invalid
// UTF-8 in stored text is replaced in the dump instead of throwing. A failed write is only logged,
// and the in-memory store keeps the change.
void DeviceStorageManager::save() {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(settingsFile_).parent_path(), ignored);
    std::string error;
    if (!FileContents::writeAtomically(settingsFile_, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), &error)) {
        ZLOG_ERROR("Could not write the settings file {}: {}", settingsFile_, error);
    }
}

} // namespace zeb
