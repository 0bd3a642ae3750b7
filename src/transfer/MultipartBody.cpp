#include "transfer/MultipartBody.h"

#include "core/FileContents.h"
#include "transfer/FileBodyStream.h"
#include "transfer/MimeType.h"

#include <libsoup/soup.h>

#include <glib/gstdio.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// libsoup frames the form; the file's bytes go where its empty stand-in body is, right before
// the closing delimiter "\r\n--BOUNDARY--\r\n".
std::pair<std::string, std::string> framing(const MultipartBody::Parameters& parameters, const std::string& fileName,
                                            std::string* contentType) {
    SoupMultipart* multipart = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
    for (const auto& [name, value] : parameters) {
        soup_multipart_append_form_string(multipart, name.c_str(), value.c_str());
    }
    GBytes* empty = g_bytes_new(nullptr, 0);
    soup_multipart_append_form_file(multipart, "file", fileName.c_str(), MimeType::forFileName(fileName).c_str(),
                                    empty);
    g_bytes_unref(empty);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
    GBytes* serialized = nullptr;
    soup_multipart_to_message(multipart, headers, &serialized);
    *contentType = soup_message_headers_get_one(headers, "Content-Type");
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(serialized, &size));
    std::string text(data, size);
    g_bytes_unref(serialized);
    soup_message_headers_unref(headers);
    soup_multipart_free(multipart);
    auto closing = text.rfind("\r\n--");
    return {text.substr(0, closing), text.substr(closing)};
}

// Copies the rest of the source inside the kernel, without passing the bytes through here.
bool copyAll(int source, int target) {
    for (;;) {
        ssize_t count = sendfile(target, source, nullptr, 1 << 30);
        if (count == 0) {
            return true;
        }
        if (count < 0 && errno != EINTR) {
            return false;
        }
    }
}

} // namespace

std::shared_ptr<MultipartBody> MultipartBody::make(const std::string& filePath, const Parameters& parameters,
                                                   std::uint64_t memoryLimit, const std::string& temporaryFolder,
                                                   std::string* error) {
    std::error_code sizeError;
    auto fileSize = fs::file_size(filePath, sizeError);
    if (sizeError) {
        *error = sizeError.message();
        return nullptr;
    }
    std::shared_ptr<MultipartBody> body(new MultipartBody);
    auto [prefix, suffix] = framing(parameters, fs::path(filePath).filename().string(), &body->contentType_);
    body->size_ = prefix.size() + fileSize + suffix.size();
    if (body->size_ > memoryLimit) {
        return body->writeTemporaryFile(prefix, filePath, suffix, temporaryFolder, error) ? body : nullptr;
    }
    auto contents = FileContents::read(filePath);
    if (!contents) {
        *error = "the file cannot be read";
        return nullptr;
    }
    auto* whole = new std::string(prefix + *contents + suffix);
    body->size_ = whole->size();
    body->bytes_ = g_bytes_new_with_free_func(
        whole->data(), whole->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, whole);
    return body;
}

MultipartBody::~MultipartBody() {
    if (bytes_) {
        g_bytes_unref(bytes_);
    }
    if (!temporaryFile_.empty()) {
        std::error_code ignored;
        fs::remove(temporaryFile_, ignored);
    }
}

bool MultipartBody::writeTemporaryFile(const std::string& prefix, const std::string& filePath,
                                       const std::string& suffix, const std::string& temporaryFolder,
                                       std::string* error) {
    std::string pattern = temporaryFolder + "/upload-XXXXXX";
    int target = g_mkstemp(pattern.data());
    if (target < 0) {
        *error = "no temporary file for the upload body";
        return false;
    }
    temporaryFile_ = pattern;
    int source = g_open(filePath.c_str(), O_RDONLY | O_CLOEXEC, 0);
    bool written = source >= 0 && FileContents::writeAll(target, prefix) && copyAll(source, target) &&
                   FileContents::writeAll(target, suffix);
    if (source >= 0) {
        close(source);
    }
    if (close(target) != 0 || !written) {
        *error = "the upload body could not be written to a temporary file";
        return false;
    }
    return true;
}

bool MultipartBody::attachTo(SoupMessage* message) const {
    if (bytes_) {
        soup_message_set_request_body_from_bytes(message, contentType_.c_str(), bytes_);
        return true;
    }
    GInputStream* stream = FileBodyStream::open(temporaryFile_);
    if (!stream) {
        return false;
    }
    soup_message_set_request_body(message, contentType_.c_str(), stream, static_cast<gssize>(size_));
    g_object_unref(stream);
    return true;
}

} // namespace zeb
