#pragma once

#include <cstddef>
#include <string>

namespace zeb {

// A picture file held open for reading. Only a regular file opens, and the open never waits,
// so a FIFO or a device that a picture source names can never hold a thread. `path()` names
// this very open file, for libraries that open by name: a file swapped for something else
// after the check is never the one they read.
class PictureFile {
public:
    explicit PictureFile(const std::string& path);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    explicit operator bool() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // The open file's name in /proc; empty when nothing opened. Valid while this object lives.
    const std::string& path() const { return path_; }
    // Up to `count` bytes from the start, fewer when the file is shorter.
    std::string head(std::size_t count) const;
    // Copies the whole file to the descriptor; false on any failure (errno tells).
    bool copyTo(int destination) const;

private:
    int descriptor_ = -1;
    std::string path_;
};

} // namespace zeb
