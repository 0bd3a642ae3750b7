#pragma once

#include "pictures/ImageSource.h"

#include <memory>
#include <vector>

namespace zeb {

// Answers a library's root folders as the source's own picture folders (`FolderItem`, made
// from the library and one of its folders), or the library's failure.
template <typename FolderItem, typename Library>
void answerRootFolders(const std::shared_ptr<Library>& library, const ImageSource::RootItemsCompletion& completion) {
    auto folders = library->rootFolders();
    if (!folders) {
        completion(folders.error());
        return;
    }
    std::vector<std::shared_ptr<ImageFolder>> items;
    for (auto& folder : *folders) {
        items.push_back(std::make_shared<FolderItem>(library, std::move(folder)));
    }
    completion(std::move(items));
}

} // namespace zeb
