#pragma once

#include <optional>
#include <string>

namespace zeb {

// A place inside a root folder, held open: its folder (and the object itself, when there is
// one) is opened first and then checked to lie inside the root, so the check is made on what
// is used. The names it gives reach those open objects through /proc, so a link swapped in
// along the way after the check leads nowhere new.
class ConfinedPlace {
public:
    // The place `relative` names under `root`. None when a ".." component, or a link on the
    // way or at the end, leads out of the root, or when its folder is missing (unless
    // `createFolders`, which makes the missing folders, the root's included; errno tells why
    // that failed). Leading slashes and
    // "." components are ignored; an empty `relative` names the root itself.
    static std::optional<ConfinedPlace> open(const std::string& root, const std::string& relative,
                                             bool createFolders = false);
    ~ConfinedPlace();
    ConfinedPlace(ConfinedPlace&& other) noexcept;
    ConfinedPlace& operator=(ConfinedPlace&& other) noexcept;
    ConfinedPlace(const ConfinedPlace&) = delete;
    ConfinedPlace& operator=(const ConfinedPlace&) = delete;

    // Whether something is at the place.
    bool exists() const { return object_ >= 0; }
    // The object itself, for reading, listing or its status; empty when nothing is there.
    std::string objectPath() const;
    // The entry's name in its open folder, for creating, replacing or removing the entry
    // itself (a link there is replaced or removed, never followed by a rename or unlink).
    // The root's own folder when the place is the root.
    std::string entryPath() const;
    // The place as a plain path, for messages and answers; not for opening.
    const std::string& displayPath() const { return display_; }

private:
    ConfinedPlace() = default;
    int folder_ = -1;
    int object_ = -1;
    std::string name_;
    std::string display_;
};

} // namespace zeb
