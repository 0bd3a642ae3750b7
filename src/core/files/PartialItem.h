#pragma once

#include <string>

namespace zeb {

// Files and folders that are still being written next to where they will go, under names that
// no stored item has: a file appears at its name whole or not at all, and what an
// interrupted write leaves behind can be told apart, hidden and removed.
class PartialItem {
public:
    static constexpr const char* prefix = ".zeb-partial-";

    static bool isPartialName(const std::string& fileName);
    // A fresh partial name in the folder of `destination`.
    static std::string siblingOf(const std::string& destination);
    // Writes the file through a partial sibling and a rename. On failure the reason goes to
    // `errorMessage` and nothing is left behind.
    static bool writeFile(const std::string& path, const std::string& contents, std::string* errorMessage);
    // Removes every partial item below the folder: leftovers of a run that was cut short.
    static void removeLeftovers(const std::string& folder);
};

} // namespace zeb
