/*
 * Opens a zip archive through libzip, checks every entry's name and kind before any entry is read,
 * and unpacks entries one by one under two limits: an expansion cap per entry and one UnpackBudget
 * shared by the whole unpacking. A reader exists only after open succeeds, which fills entries_ in
 * archive order, so an entry's position in that vector is its libzip index; read, extract and
 * copyTo rely on this. unzip ties the steps together: it opens the archive, makes the folder,
 * sizes the budget, unpacks through unzipInto, and removes what was written when any step fails.
 */
#include "transfer/ZipReader.h"

#include "core/files/ConfinedPath.h"
#include "core/files/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// The size of each zip_fread; size and expansion limits are checked once per chunk of up to this
// many bytes.
constexpr std::size_t kChunkSize = 256 * 1024;

// Appends libzip's message for the archive's last error, so it has to be built right after the
// failing call.
Error archiveError(zip_t* archive, const std::string& what) {
    return Error(what + ": " + zip_strerror(archive));
}

// Unix-made entries keep their st_mode in the upper 16 bits of the external attributes; entries
// from other systems, or whose attributes cannot be read, count as not a link.
bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// zip_fdopen reports only a code, so it is turned into libzip's text through a temporary
// zip_error_t, which is finalized after the message has been copied into the Error.
Error openError(const std::string& archivePath, int errorCode) {
    zip_error_t error;
    zip_error_init_with_code(&error, errorCode);
    Error failure("Cannot open archive " + archivePath + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return failure;
}

} // namespace

ZipReader::ZipReader(zip_t* archive, std::string archivePath)
    : archive_(archive), archivePath_(std::move(archivePath)) {}

ZipReader::~ZipReader() {
    zip_discard(archive_);
}

Result<std::unique_ptr<ZipReader>> ZipReader::open(const std::string& archivePath) {
    // Opened without waiting and refused unless it is a regular file: a FIFO or a device
    // chosen as an archive would hold the worker in open() or read() for good.
    int descriptor = ::open(archivePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return Error("Cannot open archive " + archivePath + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return Error("Cannot open archive " + archivePath + ": not a regular file");
    }
    // Once the descriptor is known to be a regular file, it goes back to blocking mode for
    // libzip's reads.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    int errorCode = 0;
    // On success the descriptor belongs to the archive; on failure it is still this function's to
    // close.
    zip_t* archive = zip_fdopen(descriptor, 0, &errorCode);
    if (!archive) {
        ::close(descriptor);
        return openError(archivePath, errorCode);
    }
    std::unique_ptr<ZipReader> reader(new ZipReader(archive, archivePath));
    // One bad entry fails the whole open; returning drops the reader, whose destructor discards
    // the archive.
    if (auto status = reader->readEntries(); !status.isOk()) {
        return status.error();
    }
    return reader;
}

Status ZipReader::readEntries() {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    // Stops at the first entry that cannot be read, has an unsafe name or is a symbolic link, so a
    // refused archive never yields a reader.
    for (zip_int64_t index = 0; index < count; ++index) {
        auto position = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // ZIP_FL_ENC_GUESS lets libzip decide how to decode names not flagged as UTF-8; an entry
        // without a name is treated as unreadable.
        if (zip_stat_index(archive_, position, ZIP_FL_ENC_GUESS, &stat) != 0 || !stat.name) {
            return archiveError(archive_, "Unreadable entry");
        }
        std::string name = stat.name;
        if (!isSafeEntryName(name)) {
            return Error("Entry name leaves the target folder: " + name);
        }
        if (isSymbolicLink(archive_, position)) {
            return Error("Entry is a symbolic link: " + name);
        }
        // Sizes the archive does not mark as valid are stored as 0; with a compressed size of 0,
        // the expansion limit in copyTo falls back to bombFloor.
        entries_.push_back({name, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0,
                            (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0});
    }
    return Status::ok();
}

// A linear search in archive order; when names repeat, the first entry wins.
const ZipReader::Entry* ZipReader::entry(const std::string& name) const {
    for (const auto& entry : entries_) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

Result<std::string> ZipReader::read(const std::string& name, std::uint64_t sizeLimit) const {
    const Entry* found = entry(name);
    if (!found) {
        return Error("The archive has no entry " + name);
    }
    // The libzip index is the entry's offset in entries_, which matches because readEntries pushes
    // exactly one entry per archive index.
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(found - entries_.data()), 0);
    if (!file) {
        return archiveError(archive_, "Cannot open entry " + name);
    }
    std::string bytes;
    std::vector<char> buffer(kChunkSize);
    zip_int64_t count = 0;
    while ((count = zip_fread(file, buffer.data(), buffer.size())) > 0) {
        // Checked before appending, so the result never passes sizeLimit: with a limit of 1 MiB,
        // four full 256 KiB chunks reach exactly 1,048,576 bytes and pass, while any further byte
        // fails.
        if (bytes.size() + static_cast<std::uint64_t>(count) > sizeLimit) {
            zip_fclose(file);
            return Error("Entry " + name + " is larger than allowed");
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    // A negative count is a read error; its message is taken before zip_fclose releases the file.
    if (count < 0) {
        Error failure("Cannot read entry " + name + ": " + zip_file_strerror(file));
        zip_fclose(file);
        return failure;
    }
    zip_fclose(file);
    return bytes;
}

// Streams one entry into an open descriptor. For each chunk it checks, in order, the running total
// against the expansion limit, the chunk against the shared budget, and then the write. The
// descriptor is left open for the caller to close.
Status ZipReader::copyTo(std::size_t index, int descriptor, const std::string& target, UnpackBudget& budget) const {
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) {
        return archiveError(archive_, "Cannot open entry " + entries_[index].name);
    }
    std::vector<char> buffer(kChunkSize);
    Status status;
    zip_int64_t count = 0;
    std::uint64_t written = 0;
    // Counted on the bytes really unpacked: the archive's claimed sizes are not trusted.
    std::uint64_t expansionLimit = std::max(bombFloor, entries_[index].compressedSize * maximumExpansion);
    // The status test comes first, so no chunk is read after a check has failed. For example, 20
    // KiB stored gives a limit of 2,000 KiB; 4 KiB stored would give 400 KiB, which is below
    // bombFloor, so 1 MiB applies.
    while (status.isOk() && (count = zip_fread(file, buffer.data(), buffer.size())) > 0) {
        written += static_cast<std::uint64_t>(count);
        if (written > expansionLimit) {
            status = Error("Entry " + entries_[index].name + " expands more than " +
                           std::to_string(maximumExpansion) + " times its stored size: refused as a zip bomb");
        } else if (!budget.take(static_cast<std::uint64_t>(count))) {
            status = Error("Unpacking " + target + " would fill the disk or pass the size limit");
        } else if (!FileContents::writeAll(descriptor, std::string_view(buffer.data(), static_cast<size_t>(count)))) {
            status = Error("Cannot write " + target + ": " + std::strerror(errno));
        }
    }
    // A read error is reported only when no check failed first, so an earlier error is kept.
    if (status.isOk() && count < 0) {
        status = Error("Cannot read entry " + target + ": " + zip_file_strerror(file));
    }
    zip_fclose(file);
    return status;
}

Status ZipReader::extract(const Entry& entry, const std::string& target, UnpackBudget& budget) const {
    // O_NOFOLLOW: a link placed in the folder never redirects the write; O_EXCL: nothing is
    // overwritten.
    int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return Error("Cannot create " + target + ": " + std::strerror(errno));
    }
    // The index is recovered from the entry's address, so entry must be an element of this
    // reader's entries(), not a copy.
    auto status = copyTo(static_cast<std::size_t>(&entry - entries_.data()), descriptor, target, budget);
    // A close failure is reported only if copying succeeded, which keeps the first error.
    if (::close(descriptor) != 0 && status.isOk()) {
        status = Error("Cannot write " + target + ": " + std::strerror(errno));
    }
    // Because of O_EXCL, the file removed here is the one this call created, never one that was
    // there before.
    if (!status.isOk()) {
        ::unlink(target.c_str());
    }
    return status;
}

// Rejects empty names, absolute names, names with a parent component and names holding a NUL byte;
// unzipInto still resolves each name through ConfinedPath as a second check.
bool ZipReader::isSafeEntryName(const std::string& name) {
    return !name.empty() && !name.starts_with('/') && !ConfinedPath::hasParentComponent(name) &&
           name.find('\0') == std::string::npos;
}

Status ZipReader::unzipInto(const std::string& folder, const EntryProgress& progress, UnpackBudget& budget) const {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const auto& name = entries_[index].name;
        // Gives no value for a name that would land outside folder.
        auto target = ConfinedPath::resolve(folder, name);
        if (!target) {
            return Error("Entry leaves the target folder: " + name);
        }
        std::error_code error;
        // A folder entry (a name ending in '/') creates itself, and a file entry creates its
        // parent folders, so archives that list no folder entries still unpack.
        fs::create_directories(entries_[index].isFolder() ? fs::path(*target) : fs::path(*target).parent_path(), error);
        if (error) {
            return Error("Cannot create folder for " + *target + ": " + error.message());
        }
        if (!entries_[index].isFolder()) {
            // Unlike extract, this truncates and replaces an existing file, but O_NOFOLLOW still
            // refuses a symbolic link at the target.
            int descriptor = ::open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (descriptor < 0) {
                return Error("Cannot create " + *target + ": " + std::strerror(errno));
            }
            auto status = copyTo(index, descriptor, *target, budget);
            if (::close(descriptor) != 0 && status.isOk()) {
                status = Error("Cannot write " + *target + ": " + std::strerror(errno));
            }
            // Returns at once and leaves the partial file for unzip's cleanup.
            if (!status.isOk()) {
                return status;
            }
        }
        // Also called for folder entries, so the first number reaches entries_.size() exactly when
        // every entry is done.
        if (progress) {
            progress(index + 1, entries_.size());
        }
    }
    return Status::ok();
}

// The files the entries name inside a folder that was there before the unpacking.
void ZipReader::removeUnpacked(const std::string& folder) const {
    // Folder entries are skipped, so folders created along the way stay; a file that existed under
    // an entry's name was already truncated by unzipInto and is removed as well.
    for (const auto& entry : entries_) {
        auto target = entry.isFolder() ? std::nullopt : ConfinedPath::resolve(folder, entry.name);
        if (target) {
            std::error_code ignored;
            fs::remove(*target, ignored);
        }
    }
}

Status ZipReader::unzip(const std::string& archivePath, const std::string& folder, const EntryProgress& progress,
                       std::uint64_t sizeLimit) {
    auto reader = open(archivePath);
    if (!reader) {
        return reader.error();
    }
    std::error_code error;
    // Checked before create_directories, so the cleanup knows whether the whole folder may go;
    // exists returns false when it fails, so an unreadable path counts as new.
    bool folderIsNew = !fs::exists(folder, error);
    error.clear();
    fs::create_directories(folder, error);
    if (error) {
        return Error("Cannot create folder " + folder + ": " + error.message());
    }
    // Sized after the folder exists, so statvfs measures the file system that holds it; if statvfs
    // fails, only sizeLimit bounds the unpacking.
    UnpackBudget budget(folder, sizeLimit);
    auto status = (*reader)->unzipInto(folder, progress, budget);
    if (!status.isOk()) {
        // Nothing of a failed unpacking stays behind to fill the disk.
        std::error_code ignored;
        // A folder made by this call is removed whole; in a folder that already existed, only the
        // entries' files are removed.
        folderIsNew ? static_cast<void>(fs::remove_all(folder, ignored)) : (*reader)->removeUnpacked(folder);
    }
    return status;
}

} // namespace zeb
