#include "transfer/ZipReader.h"

#include "core/FileContents.h"
#include "core/ConfinedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace zeb {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkSize = 256 * 1024;
// Left free on the target's file system, for everything else the program and the desktop write.
constexpr std::uint64_t kKeptFreeBytes = 64ull * 1024 * 1024;

// What the entries may unpack to in all: what the file system has free beyond a reserve, and
// never more than the caller's limit. The archive's own size claims are not trusted; bytes
// are counted as they are written.
class UnpackBudget {
public:
    UnpackBudget(const std::string& folder, std::uint64_t limit) : left_(limit) {
        struct statvfs info;
        if (statvfs(folder.c_str(), &info) == 0) {
            std::uint64_t available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
            left_ = std::min(left_, available > kKeptFreeBytes ? available - kKeptFreeBytes : 0);
        }
    }
    // Takes the bytes from the budget; false when they do not fit.
    bool take(std::uint64_t bytes) {
        if (bytes > left_) {
            return false;
        }
        left_ -= bytes;
        return true;
    }

private:
    std::uint64_t left_;
};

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

Status copyEntry(zip_t* archive, zip_uint64_t index, const std::string& target, UnpackBudget& budget) {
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
        if (!budget.take(static_cast<std::uint64_t>(count))) {
            status = Error("Unpacking " + target + " would fill the disk or pass the size limit");
        } else if (!FileContents::writeAll(descriptor, std::string_view(buffer.data(), static_cast<size_t>(count)))) {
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

Status extractEntry(zip_t* archive, zip_uint64_t index, const std::string& folder, UnpackBudget& budget) {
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
    return copyEntry(archive, index, *target, budget);
}

// The files the entries name inside a folder that was there before the unpacking.
void removeEntries(zip_t* archive, zip_int64_t count, const std::string& folder) {
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        auto target = name && !std::string(name).ends_with('/') ? ConfinedPath::resolve(folder, name) : std::nullopt;
        if (target) {
            std::error_code ignored;
            fs::remove(*target, ignored);
        }
    }
}

} // namespace

bool ZipReader::isSafeEntryName(const std::string& name) {
    return !name.empty() && !name.starts_with('/') && !ConfinedPath::hasParentComponent(name) &&
           name.find('\0') == std::string::npos;
}

Status ZipReader::unzip(const std::string& archivePath, const std::string& folder, const EntryProgress& progress,
                       std::uint64_t sizeLimit) {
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
    bool folderIsNew = !fs::exists(folder, error);
    error.clear();
    fs::create_directories(folder, error);
    if (error) {
        return Error("Cannot create folder " + folder + ": " + error.message());
    }
    UnpackBudget budget(folder, sizeLimit);
    Status status;
    for (zip_int64_t index = 0; index < count && status.isOk(); ++index) {
        status = extractEntry(archive.get(), static_cast<zip_uint64_t>(index), folder, budget);
        if (status.isOk() && progress) {
            progress(static_cast<std::size_t>(index + 1), static_cast<std::size_t>(count));
        }
    }
    if (!status.isOk()) {
        // Nothing of a failed unpacking stays behind to fill the disk.
        std::error_code ignored;
        folderIsNew ? static_cast<void>(fs::remove_all(folder, ignored)) : removeEntries(archive.get(), count, folder);
    }
    return status;
}

} // namespace zeb
