#pragma once

#include "pictures/folders/FileSystemImageSource.h"
#include "pictures/model/ImageSource.h"

#include <memory>
#include <string>
#include <vector>

namespace zeb {

// A picture source together with the identifier prefix that routes identifiers to it.
struct PrefixedSource {
    std::string prefix;
    std::shared_ptr<ImageSource> source;
};

// The sources of the user's pictures: desktop photo libraries, when present, and the added
// folders. Identifiers reach the source whose prefix they begin with.
class PlatformPhotoLibrary {
public:
    using RootFoldersCompletion = std::function<void(PictureResult<std::vector<std::shared_ptr<ImageFolder>>>)>;

    explicit PlatformPhotoLibrary(std::shared_ptr<FileSystemImageSource> fileSystemSource,
                                  std::vector<PrefixedSource> librarySources = {});

    const std::shared_ptr<FileSystemImageSource>& fileSystemSource() const { return fileSystemSource_; }
    // The library sources in the order given, then the folder source.
    std::vector<PrefixedSource> sources() const;
    std::shared_ptr<ImageSource> sourceForIdentifier(const std::string& identifier) const;
    // Asks each source in turn and waits for its answer, so call it off the main thread: a
    // source may answer there. Fails with the last error only when no source gave a folder.
    void rootItems(RootFoldersCompletion completion);

private:
    std::shared_ptr<FileSystemImageSource> fileSystemSource_;
    std::vector<PrefixedSource> librarySources_;
};

} // namespace zeb
