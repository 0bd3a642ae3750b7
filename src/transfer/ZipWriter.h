#pragma once

#include "bridge/Error.h"

#include <string>

typedef struct zip zip_t;

namespace zeb {

// Writes a zip archive entry by entry, in the order the entries are added. Nothing is written
// to the archive's path before `close` succeeds.
class ZipWriter {
public:
    enum class Compression { stored, deflated };

    explicit ZipWriter(const std::string& archivePath);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The file's bytes are read when the archive is closed.
    Status addFile(const std::string& entryName, const std::string& sourcePath, Compression compression);
    Status addData(const std::string& entryName, const std::string& data, Compression compression);
    Status addDirectory(const std::string& entryName);
    Status close();

private:
    Status add(const std::string& entryName, void* source, Compression compression);
    Status failure(const std::string& what) const;

    std::string archivePath_;
    zip_t* archive_ = nullptr;
    std::string openError_;
};

} // namespace zeb
