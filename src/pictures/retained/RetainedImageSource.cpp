/*
 * Keeps copies of pictures per context, under the base folder, one folder per context and one file
 * per picture named by hashedKey of its identifier. Lookups ask the shared RetainedIndex which
 * contexts hold a name, then check the disk and drop index entries whose file is gone, so the
 * index may lag the disk but is corrected when read. Writes change the disk first and then add or
 * drop the name in the index. Retaining a picture already held by another context makes a hard
 * link to that file, falling back to a copy. Imports download under a hidden name and take the
 * retained name only after size and decoder checks.
 */
#include "pictures/retained/RetainedImageSource.h"

#include "core/AppDirectories.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/VipsRuntime.h"
#include "server/AjaxProxy.h"
#include "transfer/FileTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// The error kind for a failed copy or listing in the store.
PictureError reservationError(const std::string& description) {
    return PictureError{GeneralError::pictureReservationError, description};
}

PictureError invalidContext(const std::string& context) {
    return PictureError{GeneralError::inputInvalid, "invalid context " + context};
}

// stat follows links, so a link to a regular file counts and a dangling link does not.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// lstat does not follow links, so any entry at the path counts, even a dangling link.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

// forBase returns the same index for the same base string, so every source over that base sees one
// map.
RetainedImageSource::RetainedImageSource(std::string baseURL, std::uint64_t importLimit)
    : baseURL_(std::move(baseURL)), importLimit_(importLimit), index_(RetainedIndex::forBase(baseURL_)) {}

std::optional<std::string> RetainedImageSource::defaultBaseURL() {
    return AppDirectories::urlForDirectoryInApplicationSupport("Retained Images", true);
}

// Accepts one visible folder name: empty, a leading dot (which covers "." and ".."), "/" and NUL
// are refused. For example "2024x" and "a.b" pass, "../x" and ".hidden" fail.
bool RetainedImageSource::isValidContext(const std::string& context) {
    return !context.empty() && context[0] != '.' && context.find('/') == std::string::npos &&
           context.find('\0') == std::string::npos;
}

// Does no check of the context; the callers check it or have it from contextURL.
std::string RetainedImageSource::fileIn(const std::string& context, const std::string& identifier) const {
    return baseURL_ + "/" + context + "/" + hashedKey(identifier);
}

// Tries the holding contexts in the index's sorted order and returns the first that is a regular
// file. contextsHolding returns a copy, so removing stale entries while looping is allowed.
// Example: the index lists A and B, A's file was deleted: (name, A) is dropped and B's path
// returned.
std::optional<std::string> RetainedImageSource::imageURL(const std::string& identifier) {
    auto name = hashedKey(identifier);
    for (const auto& context : index_->contextsHolding(name)) {
        auto path = baseURL_ + "/" + context + "/" + name;
        if (isRegularFile(path)) {
            return path;
        }
        index_->remove(name, context);
    }
    return std::nullopt;
}

// Null when no context holds a regular file for the identifier.
std::shared_ptr<RetainedImage> RetainedImageSource::retainedImage(const std::string& identifier) {
    auto path = imageURL(identifier);
    return path ? std::make_shared<RetainedImage>(identifier, *path) : nullptr;
}

// The name is checked before the folder is made, so no folder is created outside the store or
// under a hidden name.
PictureResult<std::string> RetainedImageSource::contextURL(const std::string& context) {
    if (!isValidContext(context)) {
        return invalidContext(context);
    }
    auto directory = baseURL_ + "/" + context;
    AppDirectories::createDirectory(directory, 0700);
    return directory;
}

PictureResult<std::string> RetainedImageSource::fileForNewImage(const std::string& identifier,
                                                                const std::string& context) {
    auto directory = contextURL(context);
    if (!directory) {
        return directory.error();
    }
    return fileIn(context, identifier);
}

// Records the name without looking at the disk; the file must already be at the path
// fileForNewImage gave.
std::shared_ptr<RetainedImage> RetainedImageSource::adoptNewImage(const std::string& identifier,
                                                                  const std::string& context) {
    index_->add(hashedKey(identifier), context);
    return std::make_shared<RetainedImage>(identifier, fileIn(context, identifier));
}

// Three cases in order: the context already has an entry, another context holds the picture, or
// nobody holds it. The completion may run before retain returns or later from copyRetainableImage.
void RetainedImageSource::retain(const std::shared_ptr<Image>& image, const std::string& context,
                                 RetainCompletion completion) {
    auto directory = contextURL(context);
    if (!directory) {
        completion(directory.error());
        return;
    }
    auto name = hashedKey(image->identifier());
    auto destination = *directory + "/" + name;
    // Any entry blocks a new one, so the existing file is kept and only the index is brought up to
    // date.
    if (exists(destination)) {
        ZLOG_INFO("Image to retain already retained");
        index_->add(name, context);
        completion(image);
        return;
    }
    // This lookup may also prune index entries whose file vanished.
    auto existing = imageURL(image->identifier());
    if (!existing) {
        copyInto(image, context, destination, std::move(completion));
        return;
    }
    // A hard link shares the file, so one picture held by several contexts uses disk space once.
    if (link(existing->c_str(), destination.c_str()) == 0) {
        index_->add(name, context);
        completion(image);
        return;
    }
    // Some file systems have no hard links: a copy of the retained file serves.
    ZLOG_WARNING("Error linking image files. {}", std::strerror(errno));
    // The copy is taken from the retained file, not the source, and on success the completion gets
    // this RetainedImage rather than the caller's image.
    copyInto(std::make_shared<RetainedImage>(image->identifier(), *existing), context, destination,
             std::move(completion));
}

// The callback may run after this source is gone, so it holds the index weakly and skips the index
// update when no source keeps it alive. The destination's file name is the hashed name, which is
// why it is read back as the index key.
void RetainedImageSource::copyInto(const std::shared_ptr<Image>& image, const std::string& context,
                                   const std::string& destination, RetainCompletion completion) {
    std::weak_ptr<RetainedIndex> index = index_;
    image->copyRetainableImage(destination, [image, context, destination, index, completion](bool copied) {
        if (!copied) {
            completion(reservationError("could not copy " + image->identifier()));
            return;
        }
        if (auto held = index.lock()) {
            held->add(fs::path(destination).filename().string(), context);
        }
        completion(image);
    });
}

// Lists the context before retaining anything, so only entries that existed before can be removed.
// Example: the context holds h1 and h2, the images hash to h2 and h3: h3 is added, h2 kept, h1
// removed. After any failure nothing is removed.
std::optional<PictureError> RetainedImageSource::retainMultiple(const std::vector<std::shared_ptr<Image>>& images,
                                                                const std::string& context,
                                                                const Progress& progress) {
    auto directory = contextURL(context);
    if (!directory) {
        return directory.error();
    }
    std::error_code error;
    std::vector<fs::path> listed;
    for (fs::directory_iterator it(*directory, error), end; !error && it != end; it.increment(error)) {
        // Hidden entries, such as imports still downloading, are neither kept nor removed.
        if (it->path().filename().string()[0] != '.') {
            listed.push_back(it->path());
        }
    }
    if (error) {
        return reservationError("cannot list context " + context + ": " + error.message());
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t pending = 0;
        std::optional<PictureError> failure;
    };
    auto shared = std::make_shared<Shared>();
    // Holds hashed names so they compare with the file names listed above.
    std::set<std::string> kept;
    for (std::size_t i = 0; i < images.size(); ++i) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->failure) {
                // Once a retain has failed, no further retain is started.
                break;
            }
            // Counted before retain is called, because retain can complete synchronously; counting
            // afterwards would let the decrement run first on an unsigned zero.
            ++shared->pending;
        }
        kept.insert(hashedKey(images[i]->identifier()));
        // Progress gets the image's position and the total, under the lock, so calls never
        // overlap, but they come in completion order, not in position order.
        retain(images[i], context, [shared, progress, i, count = images.size()](auto result) {
            std::lock_guard lock(shared->mutex);
            if (!result) {
                shared->failure = result.error();
            }
            if (progress) {
                progress(i, count);
            }
            --shared->pending;
            shared->done.notify_all();
        });
    }
    std::unique_lock lock(shared->mutex);
    // Shared is held by every callback, so a callback that runs after this wait returns still has
    // valid state.
    shared->done.wait(lock, [&] { return shared->pending == 0; });
    if (shared->failure) {
        return shared->failure;
    }
    for (const auto& path : listed) {
        auto name = path.filename().string();
        if (!kept.count(name)) {
            std::error_code ignored;
            // remove_all also removes folders; errors are ignored and the index entry is dropped
            // anyway.
            fs::remove_all(path, ignored);
            index_->remove(name, context);
        }
    }
    return std::nullopt;
}

// Only this context's link goes; other contexts holding the same file keep it. Removal errors are
// logged and still reported as success.
std::optional<PictureError> RetainedImageSource::releaseImage(const std::string& identifier,
                                                              const std::string& context) {
    if (!isValidContext(context)) {
        ZLOG_ERROR("refusing to release from context {}", context);
        return invalidContext(context);
    }
    auto path = fileIn(context, identifier);
    if (!exists(path)) {
        ZLOG_INFO("image to release already released or has never been retained.");
    }
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        ZLOG_ERROR("failed to remove image {}: {}", path, error.message());
    }
    index_->remove(hashedKey(identifier), context);
    return std::nullopt;
}

// Lists every visible entry of the base folder, files included; a listing error ends the list
// early without an error.
std::vector<std::string> RetainedImageSource::contexts() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(baseURL_, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        if (name[0] != '.') {
            names.push_back(name);
        }
    }
    return names;
}

// Reads the disk, not the index, and counts any entry at the path, even a dangling link.
PictureResult<std::vector<RetainedImageInfo>> RetainedImageSource::retainedImageInfo(
    const std::vector<std::string>& identifiers, const std::string& context) const {
    if (!isValidContext(context)) {
        return invalidContext(context);
    }
    std::vector<RetainedImageInfo> infos;
    for (const auto& identifier : identifiers) {
        infos.push_back({identifier, exists(fileIn(context, identifier))});
    }
    return infos;
}

// contextURL runs first, so the context folder is created even when the address is refused; when
// both are bad, the context's error is reported.
void RetainedImageSource::importImage(const std::string& address, const Headers& headerFields,
                                      const std::string& context, RetainCompletion completion) {
    auto directory = contextURL(context);
    auto remote = AjaxProxy::unproxiedURL(address);
    if (!directory || !remote) {
        completion(directory ? PictureError{GeneralError::inputInvalid, "invalid address"} : directory.error());
        return;
    }
    auto identifier = newUUID();
    // Downloaded under a hidden name: only a complete, checked picture gets the retained name.
    // The cap holds during the transfer, so an endless body never fills the disk.
    auto download = *directory + "/." + identifier + ".download";
    FileTransfer::shared().downloadFile(
        *remote, download, headerFields, std::nullopt, nullptr,
        [this, identifier, download, context, completion](std::optional<GeneralError> error) {
            if (error) {
                std::error_code ignored;
                fs::remove(download, ignored);
                completion(PictureError{*error, "download failed"});
                return;
            }
            finishImport(identifier, download, context, completion);
        },
        importLimit_);
}

// The size is checked again after the transfer and the decoder must recognise the file. Example
// with the default limit of 200 << 20 = 209715200 bytes: a 209715201-byte file is refused and
// deleted. The rename stays inside the context folder, so the file never appears under its
// retained name half written.
void RetainedImageSource::finishImport(const std::string& identifier, const std::string& download,
                                       const std::string& context, RetainCompletion completion) {
    std::error_code error;
    auto size = fs::file_size(download, error);
    bool acceptable = !error && size <= importLimit_ && ImageRenderer::decoderOf(download);
    auto destination = fileIn(context, identifier);
    if (!acceptable || std::rename(download.c_str(), destination.c_str()) != 0) {
        std::error_code ignored;
        fs::remove(download, ignored);
        completion(PictureError{GeneralError::io, "imported file is not an allowed picture"});
        return;
    }
    index_->add(hashedKey(identifier), context);
    completion(std::shared_ptr<Image>(std::make_shared<RetainedImage>(identifier, destination)));
}

// The store offers no folders to browse, so the list is always empty.
void RetainedImageSource::rootItems(RootItemsCompletion completion) {
    completion(std::vector<std::shared_ptr<ImageFolder>>{});
}

// Only a retained copy answers; no other source is asked.
void RetainedImageSource::imageForIdentifier(const std::string& identifier, ImageCompletion completion) {
    if (auto image = retainedImage(identifier)) {
        completion(std::shared_ptr<Image>(image));
        return;
    }
    completion(PictureError{GeneralError::pictureNotExists, "not retained"});
}

void RetainedImageSource::folderForIdentifier(const std::string& identifier, FolderCompletion completion) {
    completion(PictureError{GeneralError::pictureNotExists, "the retained store has no folders"});
}

} // namespace zeb
