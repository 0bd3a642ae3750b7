/*
 * Builds an upload's multipart form body by letting libsoup serialize the form with an empty file
 * part, then splitting the result into the texts before and after the file's bytes. make sizes the
 * body from those texts plus the file's size and picks one of two forms. Above the memory limit it
 * keeps the texts and the path so that attachTo can stream them through FramedFileStream.
 * Otherwise it reads the file once and holds the whole body as GBytes.
 */
#include "transfer/MultipartBody.h"

#include "core/files/FileContents.h"
#include "transfer/FramedFileStream.h"
#include "transfer/MimeType.h"

#include <libsoup/soup.h>

#include <filesystem>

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
    // The empty file part is last, so the last "\r\n--" starts the closing delimiter; everything
    // before it, part headers included, is the prefix.
    auto closing = text.rfind("\r\n--");
    return {text.substr(0, closing), text.substr(closing)};
}

} // namespace

std::shared_ptr<MultipartBody> MultipartBody::make(const std::string& filePath, const Parameters& parameters,
                                                   std::uint64_t memoryLimit, std::string* error) {
    std::error_code sizeError;
    auto fileSize = fs::file_size(filePath, sizeError);
    if (sizeError) {
        *error = sizeError.message();
        return nullptr;
    }
    std::shared_ptr<MultipartBody> body(new MultipartBody);
    auto [prefix, suffix] = framing(parameters, fs::path(filePath).filename().string(), &body->contentType_);
    // A prefix of 300, a file of 1,000,000 and a suffix of 40 make 1,000,340. A body equal to the
    // memory limit stays in memory; only a larger one is streamed.
    body->size_ = prefix.size() + fileSize + suffix.size();
    if (body->size_ > memoryLimit) {
        body->prefix_ = std::move(prefix);
        body->filePath_ = filePath;
        body->fileSize_ = fileSize;
        body->suffix_ = std::move(suffix);
        return body;
    }
    auto contents = FileContents::read(filePath);
    if (!contents) {
        *error = "the file cannot be read";
        return nullptr;
    }
    auto* whole = new std::string(prefix + *contents + suffix);
    // Taken from the bytes actually read, since the file may have changed size after file_size
    // ran.
    body->size_ = whole->size();
    // GBytes takes ownership of the string and deletes it when its last reference goes, so the
    // body is not copied again.
    body->bytes_ = g_bytes_new_with_free_func(
        whole->data(), whole->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, whole);
    return body;
}

MultipartBody::~MultipartBody() {
    if (bytes_) {
        g_bytes_unref(bytes_);
    }
}

bool MultipartBody::attachTo(SoupMessage* message) const {
    if (bytes_) {
        soup_message_set_request_body_from_bytes(message, contentType_.c_str(), bytes_);
        return true;
    }
    GInputStream* stream = FramedFileStream::open(prefix_, filePath_, fileSize_, suffix_);
    if (!stream) {
        return false;
    }
    // Passing the size announces the Content-Length; FramedFileStream delivers exactly that many
    // bytes or fails the read.
    soup_message_set_request_body(message, contentType_.c_str(), stream, static_cast<gssize>(size_));
    // The message holds its own reference to the stream.
    g_object_unref(stream);
    return true;
}

} // namespace zeb
