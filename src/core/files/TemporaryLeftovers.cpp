/*
 * Clears transfer leftovers from the temporary folder by name. Only the folder's direct entries
 * are examined, and each entry that matches a transfer prefix or a UUID name is removed with
 * everything it contains.
 */
#include "core/files/TemporaryLeftovers.h"

#include "core/Log.h"

#include <glib.h>

#include <filesystem>

namespace zeb {
namespace fs = std::filesystem;

bool TemporaryLeftovers::isTransferItem(const std::string& fileName) {
    if (fileName.starts_with("download-") || fileName.starts_with("upload-") ||
        fileName.starts_with("export-")) {
        return true;
    }
    // The part before the first dot must be a UUID; a name with no dot is checked whole.
    return g_uuid_string_is_valid(fileName.substr(0, fileName.find('.')).c_str());
}

void TemporaryLeftovers::remove(const std::string& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (isTransferItem(entry->path().filename().string())) {
            std::error_code ignored;
            auto removed = fs::remove_all(entry->path(), ignored);
            ZLOG_INFO("Removed {} ({} items), left by an earlier run", entry->path().string(), removed);
        }
    }
}

} // namespace zeb
