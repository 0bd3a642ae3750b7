#pragma once

#include "photolibraries/digikam/DigikamLibrary.h"
#include "pictures/model/ImageFolder.h"

#include <memory>

namespace zeb {

// A folder of a digiKam library: an album root, an album, the folder of tags or a tag. A
// listing gives the folders inside first, then the folder's own pictures.
class DigikamFolder : public ImageFolder {
public:
    DigikamFolder(std::shared_ptr<DigikamLibrary> library, DigikamLibrary::Folder folder);

    // prefix + "+digikam+" + the group's text
    static std::string identifierOf(const DigikamGroup& group);
    static std::optional<DigikamGroup> groupOf(std::string_view identifier);

    std::optional<std::string> name() const override { return folder_.name; }
    void items(ItemsCompletion completion) override;
    void pictureCount(CountCompletion completion) override;
    void watch(std::function<void()> notification) override;

    // Runs one listing on the calling thread.
    static void list(const std::shared_ptr<DigikamLibrary>& library, const DigikamGroup& group, ItemsSlicer& slicer);

private:
    std::shared_ptr<DigikamLibrary> library_;
    DigikamLibrary::Folder folder_;
};

} // namespace zeb
