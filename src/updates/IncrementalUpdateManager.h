#pragma once

#include "bridge/GeneralError.h"
#include "storage/UpdatedBundleStorage.h"
#include "transfer/FileTransfer.h"
#include "updates/RDWFilemap.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

class DeviceStorageManager;
class DatabaseStorage;

// Brings the editor's files up to date from a content server: downloads the server's file map,
// compares it with the installed one, requests the missing files as one zip archive and installs
// it into the updated-bundle database. The page drives both steps and supplies the URLs.
// Its lists live in the update folder, so the second step also works after a restart.
class IncrementalUpdateManager {
public:
    using FractionProgress = std::function<void(double fraction)>;
    using FileListCompletion =
        std::function<void(std::int64_t timestamp, std::int64_t totalSize, std::optional<GeneralError> error)>;
    using Completion = std::function<void(std::optional<GeneralError> error)>;

    struct Dependencies {
        UpdatedBundleStorage& updatedStorage;
        DatabaseStorage& bundleStorage;
        DeviceStorageManager& settings;
        FileTransfer& transfer;
        std::string baseURL;      // the update folder
        std::string shortVersion; // the program's version; a change empties the updated bundle
        double installationSettleSeconds = 3.0;
    };

    static constexpr const char* fileListName = "rdw-filemap.json";
    static constexpr const char* previousFileListName = "previous-rdw-filemap.json";
    static constexpr const char* filesToDeleteListName = "filesToDelete.plist";
    static constexpr const char* missingFilesListName = "missingFilesList.json";
    static constexpr const char* requestDataName = "requestData.json";

    // Created on first use; the program stops when the update folder cannot be made.
    static IncrementalUpdateManager& shared();
    // Empties the updated bundle when the program's version changed, then publishes the
    // installed time stamp.
    explicit IncrementalUpdateManager(Dependencies dependencies);
    IncrementalUpdateManager(const IncrementalUpdateManager&) = delete;
    IncrementalUpdateManager& operator=(const IncrementalUpdateManager&) = delete;

    // The installed map: the updated bundle's, else the shipped one; the program stops
    // without either.
    RDWFilemap currentFilemap();
    // Completes on the background queue with the new map's time stamp and the size of the
    // files it needs.
    void updateFileList(const std::string& url, FileListCompletion completion);
    // Progress and the completion arrive on the main queue.
    void updateMissingFiles(const std::string& url, FractionProgress downloadProgress,
                            FractionProgress installProgress, Completion completion);
    void cancel();
    // Stores the installed map's time stamp under "li" and tells the observers.
    void publishCurrentTimeStamp();
    const std::string& baseURL() const { return dependencies_.baseURL; }

private:
    std::string folderFile(const char* name) const { return dependencies_.baseURL + "/" + name; }
    void checkVersion();
    // Keeps the downloaded map and writes the lists of the second step; the new time stamp and
    // the size of the missing files.
    Result<std::pair<std::int64_t, std::int64_t>> installFileList(const std::string& downloadedPath);
    Status keepPreviousFileList();
    std::optional<GeneralError> startMissingFilesRequest(const std::string& url, FractionProgress downloadProgress,
                                                         FractionProgress installProgress, Completion completion);
    void handleDownloadCompletion(std::optional<GeneralError> error, const std::string& downloadURL,
                                  FractionProgress installProgress, Completion completion);
    void install(const std::string& downloadURL, std::vector<std::string> filesToDelete, std::string filemapData,
                 FractionProgress installProgress, Completion completion);
    void finishInstallation();
    static void postChange();

    Dependencies dependencies_;
    std::atomic<bool> isCancelled_{false};
    std::atomic<bool> isRequesting_{false};
    std::mutex downloadMutex_;
    std::shared_ptr<TransferRequest> currentDownload_;
    // Main queue only: one installation at a time, later ones wait their turn.
    bool isInstalling_ = false;
    std::deque<std::function<void()>> waitingInstallations_;
};

} // namespace zeb
