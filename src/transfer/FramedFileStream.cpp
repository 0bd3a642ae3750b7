/*
 * Builds a GIO input stream whose bytes are a prefix text, then the first bytes of a file, then a
 * suffix text, and wraps it in a buffered stream. Each stream owns one Parts record, created in
 * the instance init and deleted in finalize. That record holds the three pieces and the single
 * read position shared by the read function and the GSeekable functions. Seeking only moves that
 * position, and the next read picks its piece by comparing the position against the prefix and
 * file boundaries. File bytes are fetched with pread at an explicit offset, so the descriptor's
 * own offset plays no part.
 */
#include "transfer/FramedFileStream.h"

#include "transfer/FileBodyStream.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The prefix covers [0, prefix.size()), the file the next fileSize bytes, and the suffix the rest.
// With a prefix of 100 bytes, fileSize 1000 and a suffix of 40, size() is 1140, and position 1100
// is offset 0 of the suffix.
struct Parts {
    std::string prefix;
    // Set to -1 once closed, so that closing the stream and then finalizing it closes the
    // descriptor only once.
    int file = -1;
    goffset fileSize = 0;
    std::string suffix;
    goffset position = 0;

    goffset size() const { return static_cast<goffset>(prefix.size()) + fileSize + static_cast<goffset>(suffix.size()); }
};

// GObject instance layout: the parent comes first so that a pointer to this struct is also a
// GInputStream pointer.
struct ZebFramedFileStream {
    GInputStream parent;
    Parts* parts;
};

struct ZebFramedFileStreamClass {
    GInputStreamClass parentClass;
};

GType zeb_framed_file_stream_get_type();
void zeb_framed_file_stream_seekable_init(GSeekableIface* iface);

G_DEFINE_TYPE_WITH_CODE(ZebFramedFileStream, zeb_framed_file_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, zeb_framed_file_stream_seekable_init))

Parts& partsOf(gpointer stream) {
    // Serves both the GInputStream and GSeekable callbacks, since both receive the same instance
    // pointer.
    return *reinterpret_cast<ZebFramedFileStream*>(stream)->parts;
}

// Copies from a framing text; the bytes of `text` start at `start` in the whole stream.
gssize readText(const std::string& text, goffset start, goffset position, char* buffer, gsize count) {
    // Callers pass a position inside this text, so offset is below text.size() and the subtraction
    // cannot wrap.
    auto offset = static_cast<gsize>(position - start);
    gsize length = std::min(count, text.size() - offset);
    std::memcpy(buffer, text.data() + offset, length);
    return static_cast<gssize>(length);
}

gssize readParts(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    auto& parts = partsOf(stream);
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
        return -1;
    }
    auto prefixSize = static_cast<goffset>(parts.prefix.size());
    auto* bytes = static_cast<char*>(buffer);
    gssize total = 0;
    // Crosses piece boundaries within one call, so a single read can fill the buffer from the
    // prefix, file and suffix in turn. It returns 0 once the position reaches size().
    while (count > 0 && parts.position < parts.size()) {
        gssize done = 0;
        if (parts.position < prefixSize) {
            done = readText(parts.prefix, 0, parts.position, bytes, count);
        } else if (parts.position < prefixSize + parts.fileSize) {
            auto left = static_cast<gsize>(prefixSize + parts.fileSize - parts.position);
            // Capped by `left`, so bytes the file gained after its size was stated are never sent.
            // The file offset is the stream position minus the prefix length.
            done = pread(parts.file, bytes, std::min(count, left), parts.position - prefixSize);
            // An interrupted pread is retried at the same position.
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done < 0) {
                int code = errno;
                g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "%s", g_strerror(code));
                return total > 0 ? total : -1;
            }
            if (done == 0) {
                // The file became shorter than it was when the body's size was stated.
                g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the file shrank while it was sent");
                return -1;
            }
        } else {
            done = readText(parts.suffix, prefixSize + parts.fileSize, parts.position, bytes, count);
        }
        // Every piece advances the same position, buffer pointer and remaining count, so the next
        // loop pass continues exactly where this one stopped.
        parts.position += done;
        bytes += done;
        count -= static_cast<gsize>(done);
        total += done;
    }
    return total;
}

gboolean closeParts(GInputStream* stream, GCancellable*, GError**) {
    auto& parts = partsOf(stream);
    // Resets the descriptor to -1 so that finalize does not close it again.
    if (parts.file >= 0) {
        close(parts.file);
        parts.file = -1;
    }
    return TRUE;
}

goffset tellParts(GSeekable* seekable) {
    return partsOf(seekable).position;
}

gboolean canSeekParts(GSeekable*) {
    return TRUE;
}

gboolean seekParts(GSeekable* seekable, goffset offset, GSeekType type, GCancellable*, GError** error) {
    auto& parts = partsOf(seekable);
    // G_SEEK_END counts from size(): an offset of -40 with size 1140 gives 1100. A target equal to
    // size() is allowed and means end of body.
    goffset base = type == G_SEEK_SET ? 0 : type == G_SEEK_CUR ? parts.position : parts.size();
    goffset target = base + offset;
    if (target < 0 || target > parts.size()) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "seek outside the body");
        return FALSE;
    }
    parts.position = target;
    return TRUE;
}

gboolean canTruncateParts(GSeekable*) {
    return FALSE;
}

gboolean truncateParts(GSeekable*, goffset, GCancellable*, GError** error) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "a request body cannot be truncated");
    return FALSE;
}

// Seeking is supported, while truncation always reports an error.
void zeb_framed_file_stream_seekable_init(GSeekableIface* iface) {
    iface->tell = tellParts;
    iface->can_seek = canSeekParts;
    iface->seek = seekParts;
    iface->can_truncate = canTruncateParts;
    iface->truncate_fn = truncateParts;
}

void finalizeParts(GObject* object) {
    auto* stream = reinterpret_cast<ZebFramedFileStream*>(object);
    // Covers a stream dropped without being closed first.
    if (stream->parts->file >= 0) {
        close(stream->parts->file);
    }
    delete stream->parts;
    G_OBJECT_CLASS(zeb_framed_file_stream_parent_class)->finalize(object);
}

void zeb_framed_file_stream_class_init(ZebFramedFileStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalizeParts;
    G_INPUT_STREAM_CLASS(klass)->read_fn = readParts;
    G_INPUT_STREAM_CLASS(klass)->close_fn = closeParts;
}

void zeb_framed_file_stream_init(ZebFramedFileStream* stream) {
    // Allocated empty here; open fills it right after creating the object.
    stream->parts = new Parts;
}

} // namespace

namespace zeb {

GInputStream* FramedFileStream::open(const std::string& prefix, const std::string& path, std::uint64_t fileSize,
                                    const std::string& suffix) {
    // O_CLOEXEC keeps the descriptor out of any child process started later.
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return nullptr;
    }
    auto* stream = static_cast<ZebFramedFileStream*>(g_object_new(zeb_framed_file_stream_get_type(), nullptr));
    *stream->parts = Parts{prefix, file, static_cast<goffset>(fileSize), suffix, 0};
    // The buffered stream takes its own reference to the inner stream, so after the unref it is
    // the sole owner and the caller receives the only reference.
    GInputStream* buffered = g_buffered_input_stream_new_sized(G_INPUT_STREAM(stream), FileBodyStream::bufferSize);
    g_object_unref(stream);
    return buffered;
}

} // namespace zeb
