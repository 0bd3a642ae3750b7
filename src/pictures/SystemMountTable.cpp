/*
 * Reads the mounts of this process from /proc/self/mountinfo and tags each with the UUID of its
 * file system, found by matching device numbers against the links in /dev/disk/by-uuid. mounts()
 * builds that map once per call, then parses the file line by line and drops lines that do not
 * parse.
 */
#include "pictures/SystemMountTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// Mount info escapes space, tab, newline and backslash as three octal digits.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Takes the three characters after a backslash only when they exist and the first is a
        // digit, so "My\040Pics" becomes "My Pics"; any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

// Block devices by number, with the UUID of the file system on each.
std::map<dev_t, std::string> uuidsByDevice() {
    std::map<dev_t, std::string> uuids;
    std::error_code error;
    // When that folder is missing, the iterator sets the error and yields nothing, so the mounts
    // carry no UUID.
    for (const auto& link : fs::directory_iterator("/dev/disk/by-uuid", error)) {
        struct stat device {};
        // stat follows the link to the device node, whose st_rdev is the same major:minor number
        // that mountinfo gives for a mount.
        if (stat(link.path().c_str(), &device) == 0 && S_ISBLK(device.st_mode)) {
            uuids.emplace(device.st_rdev, link.path().filename().string());
        }
    }
    return uuids;
}

} // namespace

std::optional<MountEntry> SystemMountTable::parseMountInfoLine(const std::string& line) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint;
    // Only the first five fields are read: mount ID, parent ID, major:minor, root within the file
    // system and mount point.
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) {
        return std::nullopt;
    }
    unsigned major = 0, minor = 0;
    if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) {
        return std::nullopt;
    }
    return MountEntry{unescaped(mountPoint), unescaped(root), makedev(major, minor), std::nullopt};
}

std::vector<MountEntry> SystemMountTable::mounts() const {
    std::vector<MountEntry> entries;
    std::ifstream info("/proc/self/mountinfo");
    auto uuids = uuidsByDevice();
    for (std::string line; std::getline(info, line);) {
        auto entry = parseMountInfoLine(line);
        if (!entry) {
            continue;
        }
        if (auto found = uuids.find(entry->device); found != uuids.end()) {
            entry->uuid = found->second;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace zeb
