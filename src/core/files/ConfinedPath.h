#pragma once

#include <optional>
#include <string>

namespace zeb {

// Places a relative path from outside (a request, an archive entry) inside a root folder, so
// that it can name nothing outside that folder.
class ConfinedPath {
public:
    // root + "/" + relative, or none when the result would lie outside the root: a ".."
    // component, or an existing component that is a symbolic link leading out of the root.
    // Leading slashes and "." components of `relative` are ignored; the root itself is allowed.
    static std::optional<std::string> resolve(const std::string& root, const std::string& relative);
    // Whether a path from outside has a ".." component.
    static bool hasParentComponent(const std::string& relative);
};

} // namespace zeb
