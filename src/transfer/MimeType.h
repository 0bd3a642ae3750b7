#pragma once

#include <string>

namespace zeb {

// The MIME type the desktop's type registry gives a file name's extension.
class MimeType {
public:
    // "application/octet-stream" when the name has no extension or the registry knows none.
    static std::string forFileName(const std::string& fileName);
};

} // namespace zeb
