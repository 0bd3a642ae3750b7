/*
 * Swaps a finished folder into place using hidden partial siblings of the destination. The source
 * is first staged beside the destination, and the old item is moved aside. The staged copy then
 * takes the destination's name, and whichever copy lost is removed.
 */
#include "core/files/FolderReplacement.h"

#include "core/files/PartialItem.h"

#include <filesystem>

namespace zeb {
namespace fs = std::filesystem;
namespace {

// The source moved (or copied) to `staging`, next to the destination.
std::optional<std::string> stage(const fs::path& source, const fs::path& staging) {
    std::error_code error;
    fs::rename(source, staging, error);
    if (!error) {
        return std::nullopt;
    }
    // Only a move across file systems falls back to copying; any other rename failure is answered
    // at once.
    if (error != std::errc::cross_device_link) {
        return error.message();
    }
    fs::copy(source, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        // A failed copy leaves no partial staging folder behind.
        fs::remove_all(staging, ignored);
        return error.message();
    }
    fs::remove_all(source, error);
    return std::nullopt;
}

} // namespace

std::optional<std::string> FolderReplacement::replace(const std::string& source,
                                                      const std::string& destination) {
    std::error_code error;
    fs::create_directories(fs::path(destination).parent_path(), error);
    if (error) {
        return error.message();
    }
    std::string staging = PartialItem::siblingOf(destination);
    if (auto failure = stage(source, staging)) {
        return failure;
    }
    std::string old = PartialItem::siblingOf(destination);
    // symlink_status is used, so a dangling link at the destination also counts as an old item to
    // move aside.
    bool hadOld = fs::exists(fs::symlink_status(destination, error));
    error.clear();
    if (hadOld) {
        fs::rename(destination, old, error);
    }
    if (!error) {
        fs::rename(staging, destination, error);
        if (error && hadOld) {
            std::error_code ignored;
            // Puts the old item back when the new one could not take its name.
            fs::rename(old, destination, ignored);
        }
    }
    std::error_code ignored;
    // On failure the staged copy is removed; on success the old item is.
    fs::remove_all(error ? staging : old, ignored);
    return error ? std::optional<std::string>(error.message()) : std::nullopt;
}

} // namespace zeb
