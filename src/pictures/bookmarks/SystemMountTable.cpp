#include "pictures/bookmarks/SystemMountTable.h"

#include "core/Log.h"

#include <libmount.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// Network file systems, known by their server and share wherever they are mounted.
constexpr std::array<std::string_view, 10> networkTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p",
                                                            "ceph", "glusterfs", "afs", "davfs"};

bool isNetworkOrFuse(std::string_view type) {
    return type.substr(0, 4) == "fuse" || std::find(networkTypes.begin(), networkTypes.end(), type) != networkTypes.end();
}

// The identity of a mounted file system: its drive's UUID, else the type and source of a
// network or FUSE file system (FUSE over a drive, like NTFS, has the drive's UUID).
std::optional<std::string> identityOf(const char* source, const char* type, const SystemMountTable::DriveUUIDs& drives) {
    std::string_view from = source ? source : "";
    std::string_view kind = type ? type : "";
    if (from.substr(0, 5) == "/dev/") {
        if (auto uuid = drives(std::string(from))) {
            return uuid;
        }
    }
    if (isNetworkOrFuse(kind) && !from.empty() && from != "none") {
        return std::string(kind) + ":" + std::string(from);
    }
    return std::nullopt;
}

// Drives and partitions by device number, with the UUID of the file system on each.
std::map<dev_t, std::string> uuidsByDevice() {
    std::map<dev_t, std::string> uuids;
    std::error_code error;
    for (const auto& link : fs::directory_iterator("/dev/disk/by-uuid", error)) {
        struct stat device {};
        if (stat(link.path().c_str(), &device) == 0 && S_ISBLK(device.st_mode)) {
            uuids.emplace(device.st_rdev, link.path().filename().string());
        }
    }
    return uuids;
}

struct TableFree {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IteratorFree {
    void operator()(libmnt_iter* iterator) const { mnt_free_iter(iterator); }
};

} // namespace

SystemMountTable::SystemMountTable() {
    // The kernel tells the monitor of every change of this process' mount table.
    monitor_ = mnt_new_monitor();
    if (monitor_ && mnt_monitor_enable_kernel(monitor_, 1) != 0) {
        mnt_unref_monitor(monitor_);
        monitor_ = nullptr;
    }
    if (!monitor_) {
        ZLOG_WARNING("Mount changes cannot be watched; the mount table is read every time");
    }
}

SystemMountTable::~SystemMountTable() {
    if (monitor_) {
        mnt_unref_monitor(monitor_);
    }
}

std::uint64_t SystemMountTable::generation() const {
    std::lock_guard lock(mutex_);
    if (!monitor_ || mnt_monitor_wait(monitor_, 0) > 0) {
        ++generation_;
        if (monitor_) {
            mnt_monitor_event_cleanup(monitor_);
        }
    }
    return generation_;
}

std::vector<MountEntry> SystemMountTable::parse(const std::string& mountInfo, const DriveUUIDs& driveUUIDs) {
    std::vector<MountEntry> entries;
    std::unique_ptr<libmnt_table, TableFree> table(mnt_new_table());
    FILE* stream = fmemopen(const_cast<char*>(mountInfo.data()), mountInfo.size(), "r");
    if (!table || !stream) {
        if (stream) {
            std::fclose(stream);
        }
        return entries;
    }
    int failed = mnt_table_parse_stream(table.get(), stream, "mountinfo");
    std::fclose(stream);
    std::unique_ptr<libmnt_iter, IteratorFree> iterator(mnt_new_iter(MNT_ITER_FORWARD));
    libmnt_fs* entry = nullptr;
    while (failed == 0 && iterator && mnt_table_next_fs(table.get(), iterator.get(), &entry) == 0) {
        const char* target = mnt_fs_get_target(entry);
        const char* root = mnt_fs_get_root(entry);
        if (!target) {
            continue;
        }
        entries.push_back({target, root ? root : "/", mnt_fs_get_devno(entry),
                           identityOf(mnt_fs_get_source(entry), mnt_fs_get_fstype(entry), driveUUIDs)});
    }
    return entries;
}

std::vector<MountEntry> SystemMountTable::mounts() const {
    auto current = generation();
    {
        std::lock_guard lock(mutex_);
        if (read_ && read_->first == current) {
            return read_->second;
        }
    }
    std::ifstream info("/proc/self/mountinfo");
    std::stringstream text;
    text << info.rdbuf();
    auto uuids = uuidsByDevice();
    auto entries = parse(text.str(), [&](const std::string& devicePath) -> std::optional<std::string> {
        // The source names the drive, also for a btrfs subvolume, whose files report a device
        // number of their own.
        struct stat device {};
        if (stat(devicePath.c_str(), &device) != 0 || !S_ISBLK(device.st_mode)) {
            return std::nullopt;
        }
        auto found = uuids.find(device.st_rdev);
        return found == uuids.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    std::lock_guard lock(mutex_);
    read_ = std::make_pair(current, entries);
    return entries;
}

} // namespace zeb
