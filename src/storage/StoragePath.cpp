#include "storage/StoragePath.h"

namespace zeb {

FileStorageResult<std::string> StoragePath::normalized(std::string_view path) {
    // Any "..", not only a whole component, as the data route has always refused it.
    if (path.find('\0') != std::string_view::npos || path.find("..") != std::string_view::npos) {
        return FileStorageError::inputInvalid;
    }
    std::string result;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        if (!result.empty()) {
            result += '/';
        }
        result += component;
    }
    if (result.empty()) {
        return FileStorageError::inputInvalid;
    }
    return result;
}

} // namespace zeb
