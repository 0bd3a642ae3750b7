/*
 * Opens a path for reading behind a one-megabyte buffer and returns null when the read fails. The
 * buffered stream holds the file stream, so the local references are dropped.
 */
#include "transfer/FileBodyStream.h"

#include <gio/gio.h>

namespace zeb {

GInputStream* FileBodyStream::open(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (!stream) {
        return nullptr;
    }
    GInputStream* buffered = g_buffered_input_stream_new_sized(G_INPUT_STREAM(stream), bufferSize);
    g_object_unref(stream);
    return buffered;
}

} // namespace zeb
