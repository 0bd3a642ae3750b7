#pragma once

#include <string>

typedef struct _GInputStream GInputStream;

namespace zeb {

// A file opened as a request body. libsoup copies a body stream in small pieces, and every
// read of a plain file stream hops to a worker thread; a large read buffer in front of the
// file makes one hop per megabyte instead.
class FileBodyStream {
public:
    static constexpr unsigned long bufferSize = 1 << 20;
    // A new reference, or none when the file cannot be opened.
    static GInputStream* open(const std::string& path);
};

} // namespace zeb
