#pragma once

#include <optional>
#include <string>

namespace zeb {

// A row of tbl_file as read back: no `compressed` when no row was found, no `data` when no row
// was found or its data is null.
struct StoredFileRecord {
    std::optional<std::string> data;
    std::optional<bool> compressed;
};

} // namespace zeb
