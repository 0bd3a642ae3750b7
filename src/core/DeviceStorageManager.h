/*
 * Declares the typed keys of the user-defaults store and the manager that owns the store's file.
 * keyName maps each key to the name it is saved under, so changing a name there leaves values
 * already saved under the old name unread.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

// Each enumerator needs a case in DeviceStorageManager::keyName, which gives it its stored name.
enum class DeviceStorageKey {
    enableDebugging,
    updateFeedOverride,
    imageCacheVersion,
    loadResourcesFromServer,
    analyticsDisabled,
    settingsBuildName,
    latestTimeStamp,
    installedTimeStamp,
    proxyPort,
    versionNumber,
    imageCacheSizeLimit,
    automaticUpdateChecksDisabled,
    lastUpdateCheck,
    skippedUpdateBuild,
};

// The one holder of the user-defaults store: a JSON file written atomically on every change.
// Reads and writes may come from any thread.
class DeviceStorageManager {
public:
    explicit DeviceStorageManager(std::string settingsFile);
    ~DeviceStorageManager();
    DeviceStorageManager(const DeviceStorageManager&) = delete;
    DeviceStorageManager& operator=(const DeviceStorageManager&) = delete;

    static DeviceStorageManager& shared();
    static const char* keyName(DeviceStorageKey key);

    bool boolValue(DeviceStorageKey key) const;
    std::int64_t integer(DeviceStorageKey key) const;
    std::optional<std::int64_t> optionalInteger(DeviceStorageKey key) const;
    std::optional<std::string> text(DeviceStorageKey key) const;

    void set(DeviceStorageKey key, nlohmann::json value);
    void remove(DeviceStorageKey key);
    const std::string& settingsFile() const { return settingsFile_; }

private:
    nlohmann::json value(DeviceStorageKey key) const;
    void save();

    std::string settingsFile_;
    // Mutable so that the const readers can lock it; it guards values_ and the file writes.
    mutable std::mutex mutex_;
    nlohmann::json values_;
};

} // namespace zeb
