/*
 * Builds a zip archive through libzip: each add call registers an entry source, and close writes
 * them all to archivePath_. If the constructor cannot open the archive, archive_ stays null and
 * every later call fails with the saved open error. After close, whether it succeeds or fails,
 * archive_ is null, so any further add or close fails.
 */
#include "transfer/ZipWriter.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>

namespace zeb {

ZipWriter::ZipWriter(const std::string& archivePath) : archivePath_(archivePath) {
    int errorCode = 0;
    // ZIP_TRUNCATE starts from an empty archive even when a file already exists at the path.
    archive_ = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive_) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        openError_ = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
}

ZipWriter::~ZipWriter() {
    if (archive_) {
        zip_discard(archive_);
    }
}

Status ZipWriter::failure(const std::string& what) const {
    return Error(what + " in " + archivePath_ + ": " + (archive_ ? zip_strerror(archive_) : openError_));
}

Status ZipWriter::addFile(const std::string& entryName, const std::string& sourcePath, Compression compression) {
    if (!archive_) {
        return failure("Cannot add " + entryName);
    }
    // A start of 0 and a length of -1 take the whole file.
    zip_source_t* source = zip_source_file(archive_, sourcePath.c_str(), 0, -1);
    return source ? add(entryName, source, compression) : failure("Cannot read " + sourcePath);
}

Status ZipWriter::addData(const std::string& entryName, const std::string& data, Compression compression) {
    if (!archive_) {
        return failure("Cannot add " + entryName);
    }
    // The archive keeps its own copy until it is written. An empty entry has no bytes to own:
    // libzip never frees a buffer of length 0.
    void* copy = data.empty() ? nullptr : malloc(data.size());
    std::copy(data.begin(), data.end(), static_cast<char*>(copy));
    // The last argument tells libzip to free the copy itself; if no source is made, the copy is
    // still owned here and freed below.
    zip_source_t* source = zip_source_buffer(archive_, copy, data.size(), copy ? 1 : 0);
    if (!source) {
        free(copy);
        return failure("Cannot add " + entryName);
    }
    return add(entryName, source, compression);
}

Status ZipWriter::addDirectory(const std::string& entryName) {
    if (!archive_ || zip_dir_add(archive_, entryName.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        return failure("Cannot add folder " + entryName);
    }
    return Status::ok();
}

Status ZipWriter::add(const std::string& entryName, void* source, Compression compression) {
    auto* zipSource = static_cast<zip_source_t*>(source);
    // ZIP_FL_OVERWRITE replaces an earlier entry of the same name instead of failing.
    zip_int64_t index = zip_file_add(archive_, entryName.c_str(), zipSource, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // A source that zip_file_add refuses still belongs to the caller, so it is freed here.
        zip_source_free(zipSource);
        return failure("Cannot add " + entryName);
    }
    zip_int32_t method = compression == Compression::stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method, 0) != 0) {
        return failure("Cannot set the compression of " + entryName);
    }
    return Status::ok();
}

Status ZipWriter::close() {
    if (!archive_) {
        return failure("Cannot write the archive");
    }
    if (zip_close(archive_) != 0) {
        auto status = failure("Cannot write the archive");
        // After a failed zip_close the archive is still open, so it is discarded here and archive_
        // is cleared, which leaves nothing for the destructor.
        zip_discard(archive_);
        archive_ = nullptr;
        return status;
    }
    archive_ = nullptr;
    return Status::ok();
}

} // namespace zeb
