/*
 * Wraps a descriptor from FileContents::openRegular and names it by its /proc/self/fd entry, so
 * libraries that open by name read this same file; the descriptor closes with the object.
 */
#include "pictures/metadata/PictureFile.h"

#include "core/files/FileContents.h"

#include <unistd.h>

#include <vector>

namespace zeb {

PictureFile::PictureFile(const std::string& path) : descriptor_(FileContents::openRegular(path)) {
    if (descriptor_ >= 0) {
        path_ = "/proc/self/fd/" + std::to_string(descriptor_);
    }
}

PictureFile::~PictureFile() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

std::string PictureFile::head(std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    // pread reads at explicit offsets and leaves the file position alone; a short read loops, and
    // end of file or an error stops with what was filled.
    while (descriptor_ >= 0 && filled < count) {
        auto read = pread(descriptor_, bytes.data() + filled, count - filled, static_cast<off_t>(filled));
        if (read <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    bytes.resize(filled);
    return bytes;
}

bool PictureFile::copyTo(int destination) const {
    if (descriptor_ < 0) {
        return false;
    }
    // Copies in 256 KiB chunks; a failed read or write returns false at once, leaving part of the
    // file written.
    std::vector<char> buffer(256 * 1024);
    off_t offset = 0;
    while (true) {
        auto read = pread(descriptor_, buffer.data(), buffer.size(), offset);
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        if (!FileContents::writeAll(destination, std::string_view(buffer.data(), static_cast<std::size_t>(read)))) {
            return false;
        }
        offset += read;
    }
}

} // namespace zeb
