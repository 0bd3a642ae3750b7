#pragma once

#include "photolibraries/shotwell/ShotwellLibrary.h"
#include "pictures/model/ImageFolder.h"

#include <memory>

namespace zeb {

// A folder of a Shotwell library: a smart album, saved search, event, tag or the folder of
// tags. A listing gives the folders inside first, then the photos, read a slice at a time.
class ShotwellFolder : public ImageFolder {
public:
    ShotwellFolder(std::shared_ptr<ShotwellLibrary> library, ShotwellLibrary::Folder folder);

    // prefix + "+" + the album's text
    static std::string identifierOf(const ShotwellAlbum& album);

    std::optional<std::string> name() const override { return folder_.name; }
    void items(ItemsCompletion completion) override;
    void pictureCount(CountCompletion completion) override;
    void watch(std::function<void()> notification) override;

    // Runs one listing on the calling thread.
    static void list(const std::shared_ptr<ShotwellLibrary>& library, const ShotwellAlbum& album, ItemsSlicer& slicer);

private:
    std::shared_ptr<ShotwellLibrary> library_;
    ShotwellLibrary::Folder folder_;
};

} // namespace zeb
