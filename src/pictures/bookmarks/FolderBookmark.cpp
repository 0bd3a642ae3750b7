/*
 * Records a folder so it can be found again after moves and remounts. The record holds its real
 * path, device and inode, and, when the mount table knows its mount, the mount point, the file
 * system's UUID and the path inside that file system. resolve tries each mount of that file
 * system, or the path alone when there is no UUID. resolveOn accepts the folder at the expected
 * place, then searches for its inode nearby, then accepts a new folder under the old name.
 * Bookmarks are stored as JSON with the path strings in base64.
 */
#include "pictures/bookmarks/FolderBookmark.h"

#include <glib.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {
namespace {

// How far a moved folder is looked for: folders examined below the nearest remaining ancestor.
constexpr int movedFolderSearchLimit = 2000;
// With depth 3, folders up to three levels below the start are examined.
constexpr int movedFolderSearchDepth = 3;

// Base64 lets paths that are not valid UTF-8 pass through JSON, whose dump would otherwise throw
// on them.
std::string base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

std::string unbase64(const std::string& text) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string result(reinterpret_cast<char*>(bytes), length);
    g_free(bytes);
    return result;
}

std::optional<struct stat> statOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

// "/a/b" gives "/a"; "/a" and a path without a slash both give "/".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A folder with that inode on that device below `start`, breadth first and bounded.
std::optional<std::string> findByInode(const std::string& start, dev_t device, ino_t inode) {
    std::deque<std::pair<std::string, int>> pending{{start, 0}};
    int examined = 0;
    while (!pending.empty() && examined < movedFolderSearchLimit) {
        auto [folder, depth] = pending.front();
        pending.pop_front();
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            struct stat info {};
            auto path = it->path().string();
            // lstat keeps symbolic links from being followed. Folders on another device are
            // skipped, since an inode number only identifies a folder within one device.
            if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev != device) {
                continue;
            }
            if (info.st_ino == inode) {
                return path;
            }
            // Only same-device folders that do not match count toward the limit.
            if (++examined >= movedFolderSearchLimit) {
                break;
            }
            // The start is depth 0. Its entries are queued at depth 1 and theirs at depth 2;
            // entries of depth-2 folders are examined but not queued.
            if (depth + 1 < movedFolderSearchDepth) {
                pending.emplace_back(path, depth + 1);
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<FolderBookmark> FolderBookmark::of(const std::string& folder, const MountTable& mounts) {
    // realpath removes links, "." and "..", so the stored path is the canonical one.
    char* real = realpath(folder.c_str(), nullptr);
    if (!real) {
        return std::nullopt;
    }
    std::string path(real);
    free(real);
    auto info = statOf(path);
    if (!info || !S_ISDIR(info->st_mode)) {
        return std::nullopt;
    }
    // Without a known mount, pathInFileSystem is the full path and no UUID is kept.
    FolderBookmark bookmark{path, static_cast<std::uint64_t>(info->st_dev), static_cast<std::uint64_t>(info->st_ino),
                            std::nullopt, "", path};
    if (auto mount = mounts.mountOf(path, info->st_dev)) {
        bookmark.mountPoint = mount->mountPoint;
        bookmark.fileSystemUUID = mount->uuid;
        // A mount at "/media/d" with root "/" and path "/media/d/Pics" gives "/Pics". A bind mount
        // of "/home" at "/mnt/h" with path "/mnt/h/u" gives "/home/u".
        auto inside = mount->mountPoint == "/" ? path : path.substr(mount->mountPoint.size());
        bookmark.pathInFileSystem = mount->root == "/" ? (inside.empty() ? "/" : inside) : mount->root + inside;
    }
    return bookmark;
}

std::optional<std::string> FolderBookmark::resolveOn(const std::string& candidate, dev_t device) const {
    if (auto info = statOf(candidate); info && S_ISDIR(info->st_mode) && info->st_dev == device &&
                                       info->st_ino == static_cast<ino_t>(inode)) {
        return candidate;
    }
    auto ancestor = parentOf(candidate);
    // Climbs to the nearest ancestor that still exists, stopping at "/".
    while (ancestor != "/" && !statOf(ancestor)) {
        ancestor = parentOf(ancestor);
    }
    // The inode search only runs when that ancestor is on the folder's device.
    if (auto info = statOf(ancestor); info && info->st_dev == device) {
        if (auto moved = findByInode(ancestor, device, static_cast<ino_t>(inode))) {
            return moved;
        }
    }
    // A folder made anew under the same name is still the folder the user chose.
    if (auto info = statOf(candidate); info && S_ISDIR(info->st_mode) && info->st_dev == device) {
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> FolderBookmark::resolve(const MountTable& mounts) const {
    if (!fileSystemUUID) {
        // Without a UUID the file system is known by its mount point alone (when the table
        // knew one): when that point no longer carries it, the path would lead into the file
        // system below.
        auto info = statOf(path);
        auto ancestor = path;
        // The nearest existing ancestor tells which device the path now leads onto.
        while (!info && ancestor != "/") {
            ancestor = parentOf(ancestor);
            info = statOf(ancestor);
        }
        if (!info) {
            return std::nullopt;
        }
        if (!mountPoint.empty()) {
            auto mount = mounts.mountOf(ancestor, info->st_dev);
            // With no mount point recorded, this check is skipped.
            if (!mount || mount->mountPoint != mountPoint) {
                return std::nullopt;
            }
        }
        return resolveOn(path, info->st_dev);
    }
    // The same file system may be mounted more than once; mounts are tried in table order, and the
    // first that resolves wins.
    for (const auto& mount : mounts.mounts()) {
        if (mount.uuid != fileSystemUUID || !MountTable::isWithin(pathInFileSystem, mount.root)) {
            continue;
        }
        // pathInFileSystem "/home/u/Pics" on a mount with root "/home" at "/mnt/h" gives
        // "/mnt/h/u/Pics".
        auto inside = mount.root == "/" ? pathInFileSystem : pathInFileSystem.substr(mount.root.size());
        auto candidate = mount.mountPoint == "/" ? (inside.empty() ? "/" : inside) : mount.mountPoint + inside;
        if (auto resolved = resolveOn(candidate, mount.device)) {
            return resolved;
        }
    }
    return std::nullopt;
}

std::string FolderBookmark::serialized() const {
    // A missing UUID is written as JSON null.
    nlohmann::json json{{"path", base64(path)},
                        {"device", device},
                        {"inode", inode},
                        {"fileSystemUUID", fileSystemUUID ? nlohmann::json(*fileSystemUUID) : nlohmann::json()},
                        {"mountPoint", base64(mountPoint)},
                        {"pathInFileSystem", base64(pathInFileSystem)}};
    return json.dump();
}

std::optional<FolderBookmark> FolderBookmark::parse(const std::string& bytes) {
    try {
        auto json = nlohmann::json::parse(bytes);
        FolderBookmark bookmark;
        bookmark.path = unbase64(json.at("path").get<std::string>());
        // Device and inode numbers as written here: whole, unsigned, within 64 bits. The JSON
        // library would convert any other number with undefined behaviour.
        const auto& device = json.at("device");
        const auto& inode = json.at("inode");
        if (!device.is_number_unsigned() || !inode.is_number_unsigned()) {
            return std::nullopt;
        }
        bookmark.device = device.get<std::uint64_t>();
        bookmark.inode = inode.get<std::uint64_t>();
        // at() throws on a missing key, which the catch below turns into no bookmark; a null value
        // leaves the UUID unset.
        if (json.at("fileSystemUUID").is_string()) {
            bookmark.fileSystemUUID = json["fileSystemUUID"].get<std::string>();
        }
        bookmark.mountPoint = unbase64(json.at("mountPoint").get<std::string>());
        bookmark.pathInFileSystem = unbase64(json.at("pathInFileSystem").get<std::string>());
        if (bookmark.path.empty() || bookmark.path[0] != '/' || bookmark.pathInFileSystem.empty() ||
            bookmark.pathInFileSystem[0] != '/') {
            return std::nullopt;
        }
        return bookmark;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

bool FolderBookmark::sameFile(const std::string& first, const std::string& second) {
    // Equal strings count as the same even when neither exists; otherwise both must exist and
    // share device and inode.
    if (first == second) {
        return true;
    }
    auto a = statOf(first);
    auto b = statOf(second);
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

} // namespace zeb
