#include "transfer/ZipReader.h"

#include "core/FileContents.h"
#include "server/ConfinedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace zeb {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkSize = 256 * 1024;

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Error archiveError(zip_t* archive, const std::string& what) {
    return Error(what + ": " + zip_strerror(archive));
}

bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

Status checkEntries(zip_t* archive, zip_int64_t count) {
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        if (!name) {
            return archiveError(archive, "Unreadable entry name");
        }
        if (!ZipReader::isSafeEntryName(name)) {
            return Error(std::string("Entry name leaves the target folder: ") + name);
        }
        if (isSymbolicLink(archive, static_cast<zip_uint64_t>(index))) {
            return Error(std::string("Entry is a symbolic link: ") + name);
        }
    }
    return Status::ok();
}

Status copyEntry(zip_t* archive, zip_uint64_t index, const std::string& target) {
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        return archiveError(archive, "Cannot open entry " + target);
    }
    // O_NOFOLLOW: a link placed in the folder never redirects the write.
    int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        zip_fclose(entry);
        return Error("Cannot create " + target + ": " + std::strerror(errno));
    }
    std::vector<char> buffer(kChunkSize);
    Status status;
    zip_int64_t count = 0;
    while (status.isOk() && (count = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
        if (!FileContents::writeAll(descriptor, std::string_view(buffer.data(), static_cast<size_t>(count)))) {
            status = Error("Cannot write " + target + ": " + std::strerror(errno));
        }
    }
    if (status.isOk() && count < 0) {
        status = Error("Cannot read entry " + target + ": " + zip_file_strerror(entry));
    }
    zip_fclose(entry);
    if (::close(descriptor) != 0 && status.isOk()) {
        status = Error("Cannot write " + target + ": " + std::strerror(errno));
    }
    return status;
}

Status extractEntry(zip_t* archive, zip_uint64_t index, const std::string& folder) {
    std::string name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    auto target = ConfinedPath::resolve(folder, name);
    if (!target) {
        return Error("Entry leaves the target folder: " + name);
    }
    std::error_code error;
    if (name.ends_with('/')) {
        fs::create_directories(*target, error);
        return error ? Error("Cannot create folder " + *target + ": " + error.message()) : Status::ok();
    }
    fs::create_directories(fs::path(*target).parent_path(), error);
    if (error) {
        return Error("Cannot create folder for " + *target + ": " + error.message());
    }
    return copyEntry(archive, index, *target);
}

} // namespace

bool ZipReader::isSafeEntryName(const std::string& name) {
    return !name.empty() && !name.starts_with('/') && !ConfinedPath::hasParentComponent(name) &&
           name.find('\0') == std::string::npos;
}

Status ZipReader::unzip(const std::string& archivePath, const std::string& folder, const EntryProgress& progress) {
    int errorCode = 0;
    Archive archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &errorCode), &zip_discard);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        Error failure("Cannot open archive " + archivePath + ": " + zip_error_strerror(&error));
        zip_error_fini(&error);
        return failure;
    }
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (auto checked = checkEntries(archive.get(), count); !checked.isOk()) {
        return checked;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return Error("Cannot create folder " + folder + ": " + error.message());
    }
    for (zip_int64_t index = 0; index < count; ++index) {
        if (auto extracted = extractEntry(archive.get(), static_cast<zip_uint64_t>(index), folder);
            !extracted.isOk()) {
            return extracted;
        }
        if (progress) {
            progress(static_cast<std::size_t>(index + 1), static_cast<std::size_t>(count));
        }
    }
    return Status::ok();
}

} // namespace zeb
