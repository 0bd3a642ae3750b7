/*
 * Hands the identifier set to the library as a vector in sorted order and passes the completion
 * through unchanged.
 */
#include "projects/LibraryPictureResolver.h"

#include "pictures/ImageLibrary.h"

namespace zeb {

LibraryPictureResolver::LibraryPictureResolver(std::shared_ptr<ImageLibrary> library) : library_(std::move(library)) {}

void LibraryPictureResolver::images(const std::set<std::string>& identifiers, Completion completion) {
    library_->images(std::vector<std::string>(identifiers.begin(), identifiers.end()), std::move(completion));
}

} // namespace zeb
