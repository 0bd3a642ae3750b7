/*
 * Decides which directory entries the picture library counts. forEach walks a folder's visible
 * entries with readdir, and kindOf sorts each into folder, picture or none. It calls stat only
 * when the entry type is not plainly a file or directory. It takes a picture to be either a
 * raw-file name or a name whose guessed MIME type libvips can read. holdsAnything and
 * countOfEntries build on both, while urlIsValidFolder checks a single chosen or dropped path.
 */
#include "pictures/folders/FolderEntries.h"

#include "core/Log.h"
#include "pictures/render/RawPicture.h"
#include "pictures/render/VipsRuntime.h"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace zeb {
namespace {

// Extensions of folders that other systems show as a single file (applications, libraries);
// they come to Linux disks from shared drives and are no picture folders.
constexpr std::array<std::string_view, 6> packageExtensions = {".app", ".bundle", ".framework", ".photoslibrary",
                                                               ".photolibrary", ".aplibrary"};

// Compares the lowercased last path component with each package extension, so "Trip.APP" counts; a
// name that is only the extension, such as ".app", does not, since the name must be longer.
bool hasPackageExtension(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(packageExtensions.begin(), packageExtensions.end(), [&](std::string_view extension) {
        return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(),
                                                             extension) == 0;
    });
}

} // namespace

bool FolderEntries::forEach(const std::string& folder,
                            const std::function<bool(const std::string&, unsigned char)>& visit) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        ZLOG_ERROR("Problems creating directory enumerator: {} - {}", folder, std::strerror(errno));
        return false;
    }
    while (dirent* entry = readdir(directory)) {
        // Skips "." and ".." as well as every hidden entry whose name starts with a dot.
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (!visit(entry->d_name, entry->d_type)) {
            break;
        }
    }
    // A visit that stops early still returns true: true means only that the folder opened.
    closedir(directory);
    return true;
}

bool FolderEntries::urlIsValidFolder(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        ZLOG_ERROR("Could not get resource values for folder: {}: {}", path, std::strerror(errno));
        return false;
    }
    // stat follows links, so a link to a folder counts as a folder here.
    return S_ISDIR(info.st_mode) && !hasPackageExtension(path);
}

std::string FolderEntries::typeOfName(const std::string& name) {
    gboolean uncertain = FALSE;
    // Guessed from the name alone (no data, length 0), so no file is opened; the uncertain flag is
    // not used.
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    gchar* mime = g_content_type_get_mime_type(type);
    std::string result(mime ? mime : "");
    g_free(mime);
    g_free(type);
    return result;
}

bool FolderEntries::isReadableType(const std::string& type) {
    // The allow-list from VipsRuntime is built once, on first use, and static initialization makes
    // that thread-safe.
    static const auto readable = [] {
        auto types = VipsRuntime::readableTypeIdentifiers();
        return std::set<std::string>(types.begin(), types.end());
    }();
    return readable.count(type) > 0;
}

FolderEntries::Kind FolderEntries::kindOf(const std::string& folder, const std::string& name, unsigned char type) {
    if (type != DT_DIR && type != DT_REG) {
        // A link, or a file system that does not tell: what the entry leads to counts.
        struct stat info {};
        if (stat((folder + "/" + name).c_str(), &info) != 0) {
            return Kind::none;
        }
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
        return hasPackageExtension(name) ? Kind::none : Kind::folder;
    }
    bool picture = RawPicture::isRawName(name) || isReadableType(typeOfName(name));
    // An entry that stat found to be neither directory nor regular file became DT_UNKNOWN and is
    // none, whatever its name says.
    return type == DT_REG && picture ? Kind::picture : Kind::none;
}

bool FolderEntries::holdsAnything(const std::string& folder) {
    bool found = false;
    forEach(folder, [&](const std::string& name, unsigned char type) {
        found = kindOf(folder, name, type) != Kind::none;
        return !found;
    });
    return found;
}

std::int64_t FolderEntries::countOfEntries(const std::string& folder) {
    std::int64_t count = 0;
    forEach(folder, [&](const std::string& name, unsigned char type) {
        count += kindOf(folder, name, type) != Kind::none ? 1 : 0;
        return true;
    });
    return count;
}

} // namespace zeb
