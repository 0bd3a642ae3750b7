/*
 * Name and text helpers of the project archive: picture entry names and back, the check on project
 * ids, and trimming.
 */
#include "projects/ProjectArchive.h"

#include <algorithm>

namespace zeb {
namespace {

constexpr std::size_t kLongestProjectId = 64;

} // namespace

std::string ProjectArchive::replacingAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again. Example: "a/b/" with "/" to "%2F" gives "a%2Fb%2F".
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size())) {
        text.replace(found, from.size(), to);
    }
    return text;
}

std::string ProjectArchive::pictureEntryName(const std::string& identifier) {
    return picturesFolder + replacingAll(identifier, "/", "%2F");
}

std::string ProjectArchive::identifierOfPictureFile(const std::string& fileName) {
    return replacingAll(fileName, "%2F", "/");
}

bool ProjectArchive::isSafeProjectId(const std::string& projectId) {
    // A single character outside ASCII letters, digits, "-" and "_" refuses the id, as does an
    // empty id or one over 64 characters.
    return !projectId.empty() && projectId.size() <= kLongestProjectId &&
           std::all_of(projectId.begin(), projectId.end(), [](unsigned char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                      c == '_';
           });
}

std::string ProjectArchive::trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    // Example: " \tx y\n" gives "x y"; text of only white space gives an empty string.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace zeb
