/*
 * Runs one HTTP exchange, either asynchronously on the session's main loop or synchronously in
 * sendAndWait. The asynchronous path runs from start to sent, then alternates readNextChunk and
 * chunkRead until it calls finish. Both paths share the same steps: acceptResponse checks status
 * and content type and notes the stated length. takeChunk enforces the size limit, writes each
 * chunk and reports progress, and failureOf turns a GError into a TransferFailure. One buffer of
 * kChunkSize bytes is reused for every read. Upload progress comes from the message's
 * wrote-body-data signal, which is disconnected when the exchange ends.
 */
#include "transfer/HttpTransfer.h"

#include "core/files/FileContents.h"

#include "transfer/ResponseValidation.h"

#include <libsoup/soup.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zeb {
namespace {

// 256 KiB per read, so takeChunk never receives more than this in one call.
constexpr std::size_t kChunkSize = 256 * 1024;

} // namespace

HttpTransfer::HttpTransfer(SoupMessage* message, std::shared_ptr<TransferRequest> request, int responseBodyFile,
                           Handlers handlers)
    : message_(message), request_(std::move(request)), responseBodyFile_(responseBodyFile),
      handlers_(std::move(handlers)), buffer_(kChunkSize) {}

HttpTransfer::~HttpTransfer() {
    if (body_) {
        g_object_unref(body_);
    }
    // The message was taken over in the constructor, so its reference is released here.
    g_object_unref(message_);
}

void HttpTransfer::start(SoupSession* session) {
    // self_ keeps the object alive while libsoup holds the raw `this` passed as callback data;
    // finish releases it.
    self_ = shared_from_this();
    watchBodySent();
    soup_session_send_async(session, message_, G_PRIORITY_DEFAULT, request_->cancellable(),
                            reinterpret_cast<GAsyncReadyCallback>(&HttpTransfer::sent), this);
}

void HttpTransfer::sendAndWait(SoupSession* session) {
    watchBodySent();
    GError* error = nullptr;
    body_ = soup_session_send(session, message_, request_->cancellable(), &error);
    // A null body means the send failed, and `error` then holds the reason.
    std::optional<TransferFailure> failure = body_ ? acceptResponse() : failureOf(error);
    while (!failure) {
        gssize size = g_input_stream_read(body_, buffer_.data(), buffer_.size(), request_->cancellable(), &error);
        if (size <= 0) {
            // A read of 0 bytes is the end of the body and counts as success; a negative size is a
            // failure.
            failure = size < 0 ? std::optional(failureOf(error)) : std::nullopt;
            break;
        }
        failure = takeChunk(static_cast<std::size_t>(size));
    }
    // Disconnected before `finished` runs, so no bodySent call can follow it.
    g_signal_handlers_disconnect_by_data(message_, this);
    if (body_) {
        g_input_stream_close(body_, nullptr, nullptr);
    }
    handlers_.finished(std::move(failure));
}

void HttpTransfer::watchBodySent() {
    if (handlers_.bodySent) {
        g_signal_connect(message_, "wrote-body-data", G_CALLBACK(&HttpTransfer::wroteBodyData), this);
    }
}

void HttpTransfer::wroteBodyData(void*, unsigned chunkSize, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    transfer->sentBytes_ += chunkSize;
    // Reports a running total: chunks of 8192 and then 4096 bytes report 8192 and then 12288.
    transfer->handlers_.bodySent(transfer->sentBytes_);
}

void HttpTransfer::sent(void* session, void* result, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    GError* error = nullptr;
    transfer->body_ = soup_session_send_finish(SOUP_SESSION(session), G_ASYNC_RESULT(result), &error);
    if (!transfer->body_) {
        transfer->finish(transfer->failureOf(error));
        return;
    }
    if (auto failure = transfer->acceptResponse()) {
        transfer->finish(failure);
        return;
    }
    transfer->readNextChunk();
}

std::optional<TransferFailure> HttpTransfer::acceptResponse() {
    if (auto failure = validate()) {
        return failure;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message_);
    // The length is trusted only with Content-Length framing and no Content-Encoding, because the
    // header then counts encoded bytes, which need not equal the bytes read. Otherwise
    // expectedBytes_ stays -1.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        !soup_message_headers_get_one(headers, "Content-Encoding")) {
        expectedBytes_ = soup_message_headers_get_content_length(headers);
    }
    // A stated length over the limit fails before any body is read; with no stated length the
    // check waits for takeChunk.
    return expectedBytes_ > 0 ? exceedsLimit(static_cast<std::uint64_t>(expectedBytes_)) : std::nullopt;
}

std::optional<TransferFailure> HttpTransfer::exceedsLimit(std::uint64_t bytes) const {
    // The limit is inclusive: a body of exactly maximumBodyBytes_ passes. With no limit set, any
    // size passes.
    if (!maximumBodyBytes_ || bytes <= *maximumBodyBytes_) {
        return std::nullopt;
    }
    return TransferFailure{TransferFailure::Kind::validation,
                           "Response body larger than " + std::to_string(*maximumBodyBytes_) + " bytes"};
}

std::optional<TransferFailure> HttpTransfer::validate() const {
    int status = static_cast<int>(soup_message_get_status(message_));
    const char* accept = soup_message_headers_get_one(soup_message_get_request_headers(message_), "Accept");
    const char* contentType = soup_message_headers_get_one(soup_message_get_response_headers(message_), "Content-Type");
    // Missing headers become empty strings. An empty Accept header accepts any content type, so
    // only the status is checked then.
    if (ResponseValidation::isAcceptable(status, accept ? accept : "", contentType ? contentType : "")) {
        return std::nullopt;
    }
    return TransferFailure{TransferFailure::Kind::validation,
                           "Response unacceptable: status " + std::to_string(status) + ", content type " +
                               (contentType ? contentType : "none")};
}

void HttpTransfer::readNextChunk() {
    // Each callback either ends the exchange or calls this again, so at most one read is pending
    // at a time.
    g_input_stream_read_async(body_, buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT, request_->cancellable(),
                              reinterpret_cast<GAsyncReadyCallback>(&HttpTransfer::chunkRead), this);
}

void HttpTransfer::chunkRead(void* stream, void* result, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    GError* error = nullptr;
    gssize size = g_input_stream_read_finish(G_INPUT_STREAM(stream), G_ASYNC_RESULT(result), &error);
    if (size < 0) {
        transfer->finish(transfer->failureOf(error));
        return;
    }
    // End of stream: the exchange succeeded.
    if (size == 0) {
        transfer->finish(std::nullopt);
        return;
    }
    if (auto failure = transfer->takeChunk(static_cast<std::size_t>(size))) {
        transfer->finish(failure);
        return;
    }
    transfer->readNextChunk();
}

std::optional<TransferFailure> HttpTransfer::takeChunk(std::size_t size) {
    // Checked before writing. With a limit of 1,000,000, 900,000 bytes received and a chunk of
    // 262,144, the total of 1,162,144 fails and the chunk is not written.
    if (auto failure = exceedsLimit(receivedBytes_ + size)) {
        return failure;
    }
    if (auto failure = write(size)) {
        return failure;
    }
    // Advanced only after a successful write, so the reported count matches what the file holds.
    receivedBytes_ += size;
    if (handlers_.bodyReceived) {
        handlers_.bodyReceived(receivedBytes_, expectedBytes_);
    }
    return std::nullopt;
}

std::optional<TransferFailure> HttpTransfer::write(std::size_t size) {
    // With no file the chunk is discarded, but it is still counted and reported.
    if (responseBodyFile_ < 0) {
        return std::nullopt;
    }
    if (!FileContents::writeAll(responseBodyFile_, std::string_view(buffer_.data(), size))) {
        return TransferFailure{TransferFailure::Kind::storage,
                               std::string("Could not write the downloaded data: ") + std::strerror(errno)};
    }
    return std::nullopt;
}

TransferFailure HttpTransfer::failureOf(GError* error) const {
    // A cancellation error counts as cancelled only when the request itself was cancelled;
    // otherwise it is reported as other.
    bool byCaller = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && request_->isCancelled();
    TransferFailure failure{byCaller ? TransferFailure::Kind::cancelled : TransferFailure::Kind::other,
                            error->message};
    // Frees the error after its message has been copied into the failure.
    g_error_free(error);
    return failure;
}

void HttpTransfer::finish(std::optional<TransferFailure> failure) {
    g_signal_handlers_disconnect_by_data(message_, this);
    if (body_) {
        // Closed without waiting; no callback runs for it.
        g_input_stream_close_async(body_, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    }
    // Moved into a local so that self_ is emptied but the object survives until the handler
    // returns, even if the handler drops every other reference.
    auto keepAlive = std::move(self_);
    handlers_.finished(std::move(failure));
}

} // namespace zeb
