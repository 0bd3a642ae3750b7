/*
 * Renders a picture to a hidden temporary file beside the destination, then hard-links it into
 * place.
 */
#include "photolibraries/RenderedCopy.h"

#include "core/files/Hashing.h"
#include "core/Log.h"
#include "pictures/render/ImageRenderer.h"

#include <unistd.h>

#include <filesystem>

namespace zeb {

bool RenderedCopy::write(const std::string& source, const std::string& destination, bool asPng,
                         const std::optional<PictureEdit>& edit) {
    auto temporary = std::filesystem::path(destination).parent_path().string() + "/." + newUUID() +
                     (asPng ? ".png" : ".jpg");
    auto failure = edit ? ImageRenderer::renderEdited(source, temporary, asPng, ImageRenderer::unscaledSize, *edit)
                        : ImageRenderer::render(source, temporary, asPng, ImageRenderer::unscaledSize);
    // link fails when the destination already exists, and the temporary sits in the same folder,
    // so it is on the same file system.
    bool made = !failure && link(temporary.c_str(), destination.c_str()) == 0;
    if (!made) {
        ZLOG_ERROR("Cannot write the shown copy of {} to {}: {}", source, destination,
                   failure ? failure->description : "the destination exists");
    }
    // The destination keeps the data through its own link, so the temporary name is removed in
    // every case.
    unlink(temporary.c_str());
    return made;
}

} // namespace zeb
