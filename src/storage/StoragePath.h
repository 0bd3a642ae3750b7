#pragma once

#include "storage/FileStorageResult.h"

#include <string>
#include <string_view>

namespace zeb {

// A storage path from outside (the page, the data route) in its one canonical form: components
// joined by "/", without empty or "." components. Nothing outside a storage root and never the
// root itself can be named, so no operation can list, replace or remove a whole layer.
class StoragePath {
public:
    // The canonical form; `inputInvalid` for a path naming the root (empty, "/", ".", "./"), one
    // holding ".." anywhere or one holding a NUL.
    static FileStorageResult<std::string> normalized(std::string_view path);
};

} // namespace zeb
