/*
 * Routes picture identifiers to the source whose prefix they begin with, and gathers the root
 * folders of every source into one answer. It asks the sources one after another and blocks on
 * each answer before asking the next.
 */
#include "pictures/PlatformPhotoLibrary.h"

#include "core/Log.h"
#include "pictures/folders/FileSystemIdentifier.h"

#include <future>

namespace zeb {

PlatformPhotoLibrary::PlatformPhotoLibrary(std::shared_ptr<FileSystemImageSource> fileSystemSource,
                                           std::vector<PrefixedSource> librarySources)
    : fileSystemSource_(std::move(fileSystemSource)), librarySources_(std::move(librarySources)) {}

std::vector<PrefixedSource> PlatformPhotoLibrary::sources() const {
    auto all = librarySources_;
    // The file-system source goes last, so a library prefix that also matches an identifier is
    // chosen first; an empty prefix never matches.
    all.push_back({std::string(fileSystemSourcePrefix), fileSystemSource_});
    return all;
}

std::shared_ptr<ImageSource> PlatformPhotoLibrary::sourceForIdentifier(const std::string& identifier) const {
    for (const auto& [prefix, source] : sources()) {
        if (!prefix.empty() && identifier.compare(0, prefix.size(), prefix) == 0) {
            return source;
        }
    }
    return nullptr;
}

void PlatformPhotoLibrary::rootItems(RootFoldersCompletion completion) {
    std::vector<std::shared_ptr<ImageFolder>> folders;
    std::optional<PictureError> lastError;
    for (const auto& entry : sources()) {
        std::promise<PictureResult<std::vector<std::shared_ptr<ImageFolder>>>> answered;
        auto answer = answered.get_future();
        // Only a source's first answer is kept, since a second call would otherwise set the
        // promise twice and throw. Capturing the promise by reference holds because get() below
        // waits until it is set.
        auto once = std::make_shared<std::once_flag>();
        entry.source->rootItems([&answered, once](auto result) {
            std::call_once(*once, [&] { answered.set_value(std::move(result)); });
        });
        auto result = answer.get();
        if (!result) {
            ZLOG_ERROR("Error retrieving filesystem root items: {}", result.error().description);
            lastError = result.error();
            continue;
        }
        folders.insert(folders.end(), result->begin(), result->end());
    }
    // With two sources, one failing and one giving three folders, the completion gets the three
    // folders and the error is only logged.
    if (lastError && folders.empty()) {
        completion(*lastError);
        return;
    }
    completion(std::move(folders));
}

} // namespace zeb
