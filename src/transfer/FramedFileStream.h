#pragma once

#include <cstdint>
#include <string>

typedef struct _GInputStream GInputStream;

namespace zeb {

// A file between two framing texts (a multipart form's part headers and closing delimiter) as
// one seekable input stream, read straight from the file, so that a large form body needs
// neither memory nor a copy of the file. Buffered like FileBodyStream.
class FramedFileStream {
public:
    // A new reference, or none when the file cannot be opened. The stream holds `fileSize` bytes
    // of the file, the size the body was announced with: a read fails if the file has become
    // shorter, and bytes added since are not sent.
    static GInputStream* open(const std::string& prefix, const std::string& path, std::uint64_t fileSize,
                              const std::string& suffix);
};

} // namespace zeb
