/*
 * Builds responses whose bodies are reference-counted GBytes. text and data wrap a moved string
 * without copying it. file reads a small regular file into memory and maps a larger one. The
 * header helpers compare names case-insensitively over the appended list.
 */
#include "server/HttpResponse.h"

#include "core/files/FileContents.h"
#include "server/WebContentTypes.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeb {
namespace {

constexpr goffset kLargestFileRead = 64 * 1024;

std::shared_ptr<GBytes> ownBytes(GBytes* bytes) {
    return std::shared_ptr<GBytes>(bytes, g_bytes_unref);
}

// The bytes of an open regular file; none for anything else.
std::shared_ptr<GBytes> regularFileBytes(int descriptor) {
    struct stat info;
    // A directory or device opened by path yields no body, so file() answers none for it.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    if (info.st_size <= kLargestFileRead) {
        // Small files are read: unmapping a file costs more than copying a few pages.
        auto size = static_cast<size_t>(info.st_size);
        // One byte more than the file keeps the allocation non-zero even for an empty file.
        auto* contents = static_cast<char*>(g_malloc(size + 1));
        if (!FileContents::readExactly(descriptor, contents, size)) {
            g_free(contents);
            return nullptr;
        }
        return ownBytes(g_bytes_new_take(contents, size));
    }
    GMappedFile* mapped = g_mapped_file_new_from_fd(descriptor, FALSE, nullptr);
    if (!mapped) {
        return nullptr;
    }
    // The GBytes keeps its own reference to the mapping, so dropping this one leaves the bytes
    // valid until the last response using them goes away.
    auto bytes = ownBytes(g_mapped_file_get_bytes(mapped));
    g_mapped_file_unref(mapped);
    return bytes;
}

} // namespace

HttpResponse HttpResponse::text(const std::string& text, int status) {
    return data(text, "text/plain; charset=utf-8", status);
}

HttpResponse HttpResponse::data(std::string bytes, const std::string& contentType, int status) {
    // The string moves to the heap and the GBytes points at its buffer; the free function deletes
    // the string when the last reference is dropped.
    auto* owned = new std::string(std::move(bytes));
    HttpResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = ownBytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        owned));
    return response;
}

std::optional<HttpResponse> HttpResponse::file(const std::string& path) {
    int descriptor = FileContents::openRegular(path);
    if (descriptor < 0) {
        return std::nullopt;
    }
    auto body = regularFileBytes(descriptor);
    close(descriptor);
    if (!body) {
        return std::nullopt;
    }
    HttpResponse response;
    response.contentType = contentTypeForPath(path);
    response.body = std::move(body);
    return response;
}

std::string HttpResponse::contentTypeForPath(const std::string& path) {
    return WebContentTypes::forPath(path);
}

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    std::optional<std::string> joined;
    for (const auto& [headerName, value] : headers) {
        if (strcasecmp(headerName.c_str(), name.c_str()) == 0) {
            // Values of a repeated name are joined in the order they were added: Vary "a" then "b"
            // gives "a, b".
            joined = joined ? *joined + ", " + value : value;
        }
    }
    return joined;
}

void HttpResponse::setHeader(const std::string& name, const std::string& value) {
    // Every case-insensitive match is removed, then the single new value is appended at the end of
    // the list.
    std::erase_if(headers, [&](const auto& header) {
        return strcasecmp(header.first.c_str(), name.c_str()) == 0;
    });
    addHeader(name, value);
}

std::string HttpResponse::bodyText() const {
    if (!body) {
        return {};
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
    // An empty GBytes may hand back a null data pointer, so a string is built only when there are
    // bytes.
    return size ? std::string(data, size) : std::string();
}

} // namespace zeb
