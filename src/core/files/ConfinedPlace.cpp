/*
 * Opens a place under a root one component at a time with openat and O_PATH. Each new descriptor's
 * real location is read back from /proc/self/fd, and the descriptor is closed unless that location
 * lies inside the root's. Only the innermost folder stays open. The names handed out are
 * /proc/self/fd paths of those descriptors, so later users reach the checked objects rather than
 * resolving the original string again.
 */
#include "core/files/ConfinedPlace.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

namespace zeb {
namespace {

namespace fs = std::filesystem;

std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// Where an open descriptor really is; empty when the kernel cannot say.
std::string realPathOf(int descriptor) {
    std::error_code error;
    auto path = fs::read_symlink(descriptorPath(descriptor), error);
    return error ? std::string() : path.string();
}

bool isWithin(const std::string& candidate, const std::string& root) {
    if (candidate.empty() || root.empty()) {
        return false;
    }
    // A textual prefix alone would let "/srv/rootx" pass for "/srv/root", so the next character
    // must be a slash. A root of "/" contains everything.
    return candidate == root || root == "/" ||
           (candidate.size() > root.size() && candidate.compare(0, root.size(), root) == 0 &&
            candidate[root.size()] == '/');
}

// The components of a path from outside; none when one is "..".
std::optional<std::vector<std::string>> componentsOf(const std::string& relative) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // The <= bound lets an empty input or a trailing slash produce a final empty component, which
    // is dropped; for example, "a//./b/" gives a and b.
    while (start <= relative.size()) {
        auto slash = relative.find('/', start);
        auto component = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component == "..") {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            components.push_back(std::move(component));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return components;
}

// The component opened below `folder`, links followed, and kept only when it lies inside the
// root; -1 otherwise, with errno ENOENT when it is missing.
int openInside(int folder, const std::string& name, int flags, const std::string& realRoot) {
    // openat without O_NOFOLLOW follows a final link, so the check below is made on wherever the
    // link leads.
    int descriptor = openat(folder, name.c_str(), O_PATH | O_CLOEXEC | flags);
    if (descriptor < 0) {
        return -1;
    }
    if (!isWithin(realPathOf(descriptor), realRoot)) {
        close(descriptor);
        // An escape sets EXDEV so it is never mistaken for ENOENT, which callers take to mean
        // missing and may create or accept.
        errno = EXDEV;
        return -1;
    }
    return descriptor;
}

} // namespace

std::optional<ConfinedPlace> ConfinedPlace::open(const std::string& root, const std::string& relative,
                                                 bool createFolders) {
    auto components = componentsOf(relative);
    // An embedded NUL would cut the name short at the system call, so such input is refused.
    if (!components || relative.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    ConfinedPlace place;
    place.display_ = root;
    place.folder_ = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (place.folder_ < 0 && errno == ENOENT && createFolders && g_mkdir_with_parents(root.c_str(), 0755) == 0) {
        place.folder_ = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (place.folder_ < 0) {
        return std::nullopt;
    }
    // Links in the root path itself are resolved here and so never count as escapes. When /proc
    // cannot say, realRoot is empty and every later check fails.
    auto realRoot = realPathOf(place.folder_);
    if (components->empty()) {
        // An empty relative path names the root, so the object is a second descriptor on the root
        // folder and name_ stays empty.
        place.object_ = dup(place.folder_);
        return place;
    }
    for (std::size_t index = 0; index + 1 < components->size(); ++index) {
        const auto& name = (*components)[index];
        int next = openInside(place.folder_, name, O_DIRECTORY, realRoot);
        // A missing folder is made and reopened only when asked, and the reopen goes through the
        // same check.
        if (next < 0 && errno == ENOENT && createFolders && mkdirat(place.folder_, name.c_str(), 0755) == 0) {
            next = openInside(place.folder_, name, O_DIRECTORY, realRoot);
        }
        if (next < 0) {
            return std::nullopt;
        }
        close(place.folder_);
        place.folder_ = next;
        place.display_ += "/" + name;
    }
    place.name_ = components->back();
    place.display_ += "/" + place.name_;
    place.object_ = openInside(place.folder_, place.name_, 0, realRoot);
    // A missing final object still gives a valid place, so that it can be created; any other
    // failure, an escape included, gives none.
    if (place.object_ < 0 && errno != ENOENT) {
        return std::nullopt;
    }
    return place;
}

ConfinedPlace::~ConfinedPlace() {
    for (int descriptor : {folder_, object_}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

ConfinedPlace::ConfinedPlace(ConfinedPlace&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), object_(std::exchange(other.object_, -1)),
      name_(std::move(other.name_)), display_(std::move(other.display_)) {}

ConfinedPlace& ConfinedPlace::operator=(ConfinedPlace&& other) noexcept {
    if (this != &other) {
        // Swapping hands this object's old descriptors to the source, whose destructor then closes
        // them.
        std::swap(folder_, other.folder_);
        std::swap(object_, other.object_);
        name_ = std::move(other.name_);
        display_ = std::move(other.display_);
    }
    return *this;
}

std::string ConfinedPlace::objectPath() const {
    return object_ >= 0 ? descriptorPath(object_) : std::string();
}

std::string ConfinedPlace::entryPath() const {
    return name_.empty() ? descriptorPath(folder_) : descriptorPath(folder_) + "/" + name_;
}

} // namespace zeb
