#pragma once

#include "pictures/model/ImageSource.h"
#include "pictures/retained/RetainedImage.h"
#include "pictures/retained/RetainedImageInfo.h"
#include "pictures/retained/RetainedIndex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// Copies of pictures kept per context ("Retained Images/<context>/<MD5 of the identifier>"),
// so a picture placed into a project survives its file. A picture held by several contexts is
// one file with hard links. Operations run on the caller's thread, never the main thread.
class RetainedImageSource : public ImageSource {
public:
    using RetainCompletion = std::function<void(PictureResult<std::shared_ptr<Image>>)>;
    using Progress = std::function<void(std::size_t position, std::size_t count)>;
    using Headers = std::map<std::string, std::string>;

    static constexpr std::uint64_t importSizeLimit = 200ull << 20;

    // `importLimit`: the most bytes an imported picture may have.
    explicit RetainedImageSource(std::string baseURL, std::uint64_t importLimit = importSizeLimit);
    // "Retained Images" in the application-support folder; none when it cannot be created.
    static std::optional<std::string> defaultBaseURL();
    const std::string& baseURL() const { return baseURL_; }

    std::optional<std::string> imageURL(const std::string& identifier);
    std::shared_ptr<RetainedImage> retainedImage(const std::string& identifier);
    // The context's folder, created when missing; `inputInvalid` for a name that is not one
    // plain, visible folder name inside the store.
    PictureResult<std::string> contextURL(const std::string& context);
    // Where a new picture of that identifier goes in the context (made by `contextURL`).
    PictureResult<std::string> fileForNewImage(const std::string& identifier, const std::string& context);
    // Takes in a picture written at `fileForNewImage`.
    std::shared_ptr<RetainedImage> adoptNewImage(const std::string& identifier, const std::string& context);
    void retain(const std::shared_ptr<Image>& image, const std::string& context, RetainCompletion completion);
    // Makes the context hold exactly these pictures; blocks until every retain has finished.
    std::optional<PictureError> retainMultiple(const std::vector<std::shared_ptr<Image>>& images,
                                               const std::string& context, const Progress& progress);
    // Removes the picture's copy from the context; a context that is not a plain folder name
    // is `inputInvalid`, a copy that is not there is no failure.
    std::optional<PictureError> releaseImage(const std::string& identifier, const std::string& context);
    std::vector<std::string> contexts() const;
    PictureResult<std::vector<RetainedImageInfo>> retainedImageInfo(const std::vector<std::string>& identifiers,
                                                                     const std::string& context) const;
    // Downloads a picture into the context under a new identifier; the completion runs on the
    // main queue. Anything that is not an allowed picture, or larger than the limit, is `io`.
    // The store must live until the completion has run.
    void importImage(const std::string& address, const Headers& headerFields, const std::string& context,
                     RetainCompletion completion);

    void rootItems(RootItemsCompletion completion) override;
    void imageForIdentifier(const std::string& identifier, ImageCompletion completion) override;
    void folderForIdentifier(const std::string& identifier, FolderCompletion completion) override;

    static bool isValidContext(const std::string& context);

private:
    std::string fileIn(const std::string& context, const std::string& identifier) const;
    void copyInto(const std::shared_ptr<Image>& image, const std::string& context, const std::string& destination,
                  RetainCompletion completion);
    void finishImport(const std::string& identifier, const std::string& download, const std::string& context,
                      RetainCompletion completion);

    std::string baseURL_;
    std::uint64_t importLimit_;
    std::shared_ptr<RetainedIndex> index_;
};

} // namespace zeb
