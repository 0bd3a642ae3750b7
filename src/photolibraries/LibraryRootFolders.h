#pragma once

#include "photolibraries/AlbumContent.h"
#include "pictures/model/ImageSource.h"

#include <string>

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

// Answers a library's lookup of one folder as the source's own picture folder, `notExists` when
// the library has no such folder, or the library's failure.
template <typename FolderItem, typename Library, typename Found>
void answerFolder(const std::shared_ptr<Library>& library, Found found, const PictureError& notExists,
                  const ImageSource::FolderCompletion& completion) {
    if (!found) {
        completion(found.error());
    } else if (!*found) {
        completion(notExists);
    } else {
        completion(std::shared_ptr<ImageFolder>(std::make_shared<FolderItem>(library, std::move(**found))));
    }
}

// A digest of what the page sees of a list of folders: their texts, in order.
template <typename Folder, typename TextOf>
std::uint64_t digestOfFolders(const std::vector<Folder>& folders, TextOf textOf) {
    std::uint64_t digest = 0;
    for (const auto& folder : folders) {
        auto text = textOf(folder);
        mixIntoDigest(digest, text.data(), text.size() + 1);
    }
    return digest;
}

} // namespace zeb
