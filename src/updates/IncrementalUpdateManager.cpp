/*
 * Runs an incremental update in two steps. updateFileList downloads the server's file map, and
 * installFileList keeps the old map, stores the new one and writes the list of missing files and
 * the list of paths to delete into the update folder. updateMissingFiles later posts that missing
 * list, downloads the resulting zip, and handleDownloadCompletion and install load it into the
 * updated-bundle database. Atomic flags and a mutex guard the request and its cancellation. The
 * installing flag and its queue let only one install run at a time, and the start of each
 * following one waits until the previous one calls finishInstallation.
 */
#include "updates/IncrementalUpdateManager.h"

#include "core/AppDirectories.h"
#include "core/queues/BackgroundQueue.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/FatalError.h"
#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "storage/ApplicationBundleStorage.h"
#include "updates/FilemapComparison.h"
#include "updates/StringListPropertyList.h"

#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// A rename, or a copy where the two paths lie on different file systems.
Status moveFile(const std::string& from, const std::string& to) {
    // When rename fails because the paths are on different file systems, the file is copied and
    // the source removed; a failure of either is reported as a failed move.
    std::error_code error;
    fs::rename(from, to, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        if (!error) {
            fs::remove(from, error);
        }
    }
    if (error) {
        return Error("cannot move " + from + " to " + to + ": " + error.message());
    }
    return Status::ok();
}

Status writeFile(const std::string& path, const std::string& contents) {
    std::string reason;
    if (!FileContents::writeAtomically(path, contents, &reason)) {
        return Error("cannot write " + path + ": " + reason);
    }
    return Status::ok();
}

// Unpacks through the file transfer, reporting a failure by its case name.
UpdatedBundleStorage::Unzipper unzipperOf(FileTransfer& transfer) {
    // The lambda holds the transfer by reference, so the transfer must outlive the unzipper.
    return [&transfer](const std::string& archive, const std::string& folder,
                       UpdatedBundleStorage::FractionProgress progress,
                       std::function<void(std::optional<std::string>)> completion) {
        // Turns a GeneralError into its case name, the text form the storage's unzip callback
        // takes.
        transfer.unzipFile(archive, folder, std::move(progress), [completion](std::optional<GeneralError> error) {
            completion(error ? std::optional<std::string>(caseName(*error)) : std::nullopt);
        });
    };
}

} // namespace

IncrementalUpdateManager& IncrementalUpdateManager::shared() {
    // Built once, on the first call, and never destroyed; a missing update folder stops the
    // program here.
    static IncrementalUpdateManager* manager = [] {
        auto folder = AppDirectories::urlForDirectoryInApplicationSupport("Update Storage", false);
        if (!folder) {
            fatalError("The update folder cannot be created");
        }
        return new IncrementalUpdateManager({UpdatedBundleStorage::shared(), ApplicationBundleStorage::shared(),
                                             DeviceStorageManager::shared(), FileTransfer::shared(), *folder,
                                             Bundle::main().infoString("CFBundleShortVersionString")});
    }();
    return *manager;
}

IncrementalUpdateManager::IncrementalUpdateManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // The version check runs first so that, after an upgrade has emptied the updated bundle, the
    // time stamp published next comes from the shipped map.
    checkVersion();
    publishCurrentTimeStamp();
}

void IncrementalUpdateManager::checkVersion() {
    auto& settings = dependencies_.settings;
    // A missing stored version counts as a change, so the very first run also clears the updated
    // bundle.
    auto storedVersion = settings.text(DeviceStorageKey::versionNumber);
    if (storedVersion && *storedVersion == dependencies_.shortVersion) {
        return;
    }
    // A new program version starts from the files it ships.
    dependencies_.updatedStorage.clearFiles();
    settings.set(DeviceStorageKey::versionNumber, dependencies_.shortVersion);
}

RDWFilemap IncrementalUpdateManager::currentFilemap() {
    auto key = DatabaseStorage::normalizedURL(fileListName);
    // The updated bundle is tried before the shipped bundle; a stored map that fails to decode
    // falls through to the next storage.
    for (DatabaseStorage* storage : {static_cast<DatabaseStorage*>(&dependencies_.updatedStorage),
                                     &dependencies_.bundleStorage}) {
        if (auto bytes = storage->data(key)) {
            if (auto filemap = RDWFilemap::decode(*bytes)) {
                return *filemap;
            }
        }
    }
    fatalError("Bundle filelist missing");
}

void IncrementalUpdateManager::publishCurrentTimeStamp() {
    auto ts = currentFilemap().ts;
    // A map without a time stamp removes the stored value instead of leaving an older one behind.
    if (ts) {
        dependencies_.settings.set(DeviceStorageKey::installedTimeStamp, *ts);
    } else {
        dependencies_.settings.remove(DeviceStorageKey::installedTimeStamp);
    }
    postChange();
}

void IncrementalUpdateManager::postChange() {
    NotificationCenter::defaultCenter().post(notification_names::incrementalUpdateManagerDidChange);
}

void IncrementalUpdateManager::updateFileList(const std::string& url, FileListCompletion completion) {
    // A fresh UUID gives each download its own temporary file.
    auto downloaded = AppDirectories::temporary() + "/" + newUUID();
    dependencies_.transfer.downloadFile(
        url, downloaded, std::nullopt, std::nullopt, nullptr,
        [this, downloaded, completion](std::optional<GeneralError> error) {
            if (error) {
                // On a failed download both numbers are 0 and the transfer's error is passed on.
                completion(0, 0, error);
                return;
            }
            // Installing reads and writes several files, so it runs on the background queue and
            // not in the transfer's callback.
            BackgroundQueue::shared().async([this, downloaded, completion] {
                auto installed = installFileList(downloaded);
                if (!installed) {
                    ZLOG_ERROR("Error during filelist update: {}", installed.error().description());
                    std::error_code ignored;
                    // Any failure is reported to the caller as an I/O error; the detailed reason
                    // only reaches the log.
                    fs::remove(downloaded, ignored);
                    completion(0, 0, GeneralError::io);
                    return;
                }
                completion(installed->first, installed->second, std::nullopt);
            });
        });
}

Result<std::pair<std::int64_t, std::int64_t>> IncrementalUpdateManager::installFileList(const std::string& downloadedPath) {
    auto bytes = FileContents::read(downloadedPath);
    if (!bytes) {
        return Error("cannot read the downloaded file map");
    }
    auto updated = RDWFilemap::decode(*bytes);
    if (!updated) {
        return updated.error();
    }
    // A map without a time stamp is recorded with time stamp 0.
    std::int64_t timestamp = updated->ts.value_or(0);
    // The latest time stamp is stored and announced before any file is moved, so it stays
    // published even when a later step fails.
    dependencies_.settings.set(DeviceStorageKey::latestTimeStamp, timestamp);
    postChange();
    // The folder's current map must become the previous one before the download takes its place.
    if (auto kept = keepPreviousFileList(); !kept.isOk()) {
        return kept.error();
    }
    if (auto moved = moveFile(downloadedPath, folderFile(fileListName)); !moved.isOk()) {
        return moved.error();
    }
    // currentFilemap reads the installed map from the storages, not from the folder, so the new
    // map is compared with what is actually installed.
    auto comparison = FilemapComparison::compare(currentFilemap(), *updated);
    // The missing list carries the new map's time stamp; its encoding is later sent as the request
    // body.
    RDWFilemap missing{timestamp, comparison.missingFiles};
    if (auto written = writeFile(folderFile(missingFilesListName), missing.encode()); !written.isOk()) {
        return written.error();
    }
    auto deletions = StringListPropertyList::encode(comparison.pathsToDelete);
    if (auto written = writeFile(folderFile(filesToDeleteListName), deletions); !written.isOk()) {
        return written.error();
    }
    return std::make_pair(timestamp, comparison.missingSize());
}

Status IncrementalUpdateManager::keepPreviousFileList() {
    auto current = folderFile(fileListName);
    auto previous = folderFile(previousFileListName);
    std::error_code error;
    // On the first update the folder has no map yet, so the installed map's encoding becomes the
    // previous one.
    if (!fs::exists(current, error)) {
        return writeFile(previous, currentFilemap().encode());
    }
    // Removing a previous map that does not exist sets no error.
    fs::remove(previous, error);
    if (error) {
        return Error("cannot remove " + previous + ": " + error.message());
    }
    return moveFile(current, previous);
}

void IncrementalUpdateManager::updateMissingFiles(const std::string& url, FractionProgress downloadProgress,
                                                  FractionProgress installProgress, Completion completion) {
    // Only one request may be started at a time; a second caller is refused at once, on its own
    // thread.
    if (isRequesting_.exchange(true)) {
        completion(GeneralError::defaultError);
        return;
    }
    // Clears any earlier cancellation so that it cannot stop this request.
    isCancelled_ = false;
    auto failure = startMissingFilesRequest(url, std::move(downloadProgress), std::move(installProgress), completion);
    isRequesting_ = false;
    // A failure to start is reported later on the main queue, never inside this call.
    if (failure) {
        MainQueue::async([completion, failure] { completion(failure); });
    }
}

std::optional<GeneralError> IncrementalUpdateManager::startMissingFilesRequest(const std::string& url,
                                                                               FractionProgress downloadProgress,
                                                                               FractionProgress installProgress,
                                                                               Completion completion) {
    auto body = FileContents::read(folderFile(missingFilesListName));
    // A missing or unreadable list and an undecodable one are handled alike.
    auto missing = body ? RDWFilemap::decode(*body) : Result<RDWFilemap>(Error("no list of missing files"));
    if (!missing) {
        ZLOG_ERROR("Unknown error when updating missing files: {}", missing.error().description());
        return GeneralError::io;
    }
    // Nothing is missing: the request succeeds without any download.
    if (missing->entries().empty()) {
        MainQueue::async([completion] { completion(std::nullopt); });
        return std::nullopt;
    }
    // The missing list itself is the JSON body of the request, and its byte count sets
    // Content-Length.
    FileTransfer::Headers headers{{"Content-Type", "application/json"},
                                  {"Content-Length", std::to_string(body->size())}};
    auto archive = AppDirectories::temporary() + "/" + newUUID() + ".zip";
    // Keeps a copy of the request body in the update folder.
    if (auto written = writeFile(folderFile(requestDataName), *body); !written.isOk()) {
        ZLOG_ERROR("Unknown error when updating missing files: {}", written.error().description());
        return GeneralError::io;
    }
    auto download = dependencies_.transfer.downloadFile(
        url, archive, headers, *body, std::move(downloadProgress),
        [this, archive, installProgress, completion](std::optional<GeneralError> error) {
            handleDownloadCompletion(error, archive, installProgress, completion);
        });
    // cancel reads currentDownload_ under the same mutex.
    std::lock_guard lock(downloadMutex_);
    currentDownload_ = download;
    return std::nullopt;
}

void IncrementalUpdateManager::cancel() {
    // The flag is set before the download is cancelled, so a download that completes meanwhile is
    // still treated as cancelled in handleDownloadCompletion.
    isCancelled_ = true;
    std::lock_guard lock(downloadMutex_);
    if (currentDownload_) {
        currentDownload_->cancel();
    }
}

void IncrementalUpdateManager::handleDownloadCompletion(std::optional<GeneralError> error,
                                                        const std::string& downloadURL,
                                                        FractionProgress installProgress, Completion completion) {
    // On a failed or cancelled download the archive is removed and observers are told before the
    // completion runs.
    if (error || isCancelled_) {
        // A download that finished in spite of the cancellation counts as cancelled.
        auto outcome = error.value_or(GeneralError::httpCancelled);
        ZLOG_ERROR("Error during update request: {}", caseName(outcome));
        std::error_code ignored;
        fs::remove(downloadURL, ignored);
        postChange();
        completion(outcome);
        return;
    }
    auto deletions = FileContents::read(folderFile(filesToDeleteListName));
    auto filesToDelete = deletions ? StringListPropertyList::decode(*deletions) : std::nullopt;
    auto filemapData = FileContents::read(folderFile(fileListName));
    // Both the deletion list and the new map come from the update folder, so this step works even
    // after a restart.
    if (!filesToDelete || !filemapData) {
        ZLOG_ERROR("Unknown error when updating missing files: {}",
                   filesToDelete ? "the new file map cannot be read" : "the list of files to delete cannot be read");
        std::error_code ignored;
        fs::remove(downloadURL, ignored);
        completion(GeneralError::io);
        return;
    }
    // The lists are moved into the closure so that a queued install keeps its own copies.
    auto run = [this, downloadURL, filesToDelete = std::move(*filesToDelete), filemapData = std::move(*filemapData),
                installProgress, completion]() mutable {
        install(downloadURL, std::move(filesToDelete), std::move(filemapData), std::move(installProgress), completion);
    };
    // An install in progress makes this one wait in line; finishInstallation starts it later.
    if (isInstalling_) {
        waitingInstallations_.push_back(std::move(run));
        return;
    }
    run();
}

void IncrementalUpdateManager::install(const std::string& downloadURL, std::vector<std::string> filesToDelete,
                                       std::string filemapData, FractionProgress installProgress,
                                       Completion completion) {
    // Stays set until finish has run, including the wait after a good install.
    isInstalling_ = true;
    dependencies_.updatedStorage.createDB(
        downloadURL, std::move(installProgress), fileListName, std::move(filesToDelete), std::move(filemapData),
        [this, downloadURL, completion](std::optional<FileStorageError> failure) {
            // After the database is built the installed map is the new one, so publishing reads
            // its time stamp; the archive is then removed and the next waiting install starts
            // before the caller hears the result.
            auto finish = [this, downloadURL, completion, failure] {
                publishCurrentTimeStamp();
                std::error_code ignored;
                fs::remove(downloadURL, ignored);
                finishInstallation();
                completion(failure ? std::optional<GeneralError>(GeneralError::io) : std::nullopt);
            };
            // A failed installation is reported at once; a good one after the page had time
            // to settle.
            if (failure) {
                ZLOG_ERROR("Error during update installation: {}", caseName(*failure));
                finish();
            } else {
                // installationSettleSeconds defaults to 3.0.
                MainQueue::asyncAfter(dependencies_.installationSettleSeconds, finish);
            }
        },
        unzipperOf(dependencies_.transfer));
}

void IncrementalUpdateManager::finishInstallation() {
    // The flag is cleared before next() runs, because install sets it again for the install it
    // starts.
    isInstalling_ = false;
    if (!waitingInstallations_.empty()) {
        // Waiting installs run in the order their downloads completed.
        auto next = std::move(waitingInstallations_.front());
        waitingInstallations_.pop_front();
        next();
    }
}

} // namespace zeb
