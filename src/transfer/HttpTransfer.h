#pragma once

#include "transfer/TransferFailure.h"
#include "transfer/TransferRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GError GError;
typedef struct _GInputStream GInputStream;
typedef struct _SoupMessage SoupMessage;
typedef struct _SoupSession SoupSession;

namespace zeb {

// One HTTP exchange of a transfer: sends the message, validates the response and streams its
// body, chunk by chunk, into a file or nowhere. Every handler is called on the thread that
// runs the exchange.
class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
public:
    struct Handlers {
        std::function<void(std::uint64_t sent)> bodySent;
        // `expected` is -1 when the response does not give its length.
        std::function<void(std::uint64_t received, std::int64_t expected)> bodyReceived;
        std::function<void(std::optional<TransferFailure>)> finished;
    };

    // Takes over the message. The response body is written to `responseBodyFile` (an open
    // descriptor, which the caller closes afterwards) or dropped when it is -1.
    HttpTransfer(SoupMessage* message, std::shared_ptr<TransferRequest> request, int responseBodyFile,
                 Handlers handlers);
    ~HttpTransfer();

    // Fails the exchange once the response body would pass `bytes`, before writing them; a
    // response whose stated length passes it fails before its body is read. Set before starting.
    void limitBodyTo(std::uint64_t bytes) { maximumBodyBytes_ = bytes; }
    // Runs the exchange on the session's thread, driven by its main loop.
    void start(SoupSession* session);
    // Runs the whole exchange with blocking calls on the calling thread. libsoup's loop-driven
    // writes move a streamed request body 8 KiB per loop iteration; blocking writes do not
    // wait for the loop, so large uploads go this way.
    void sendAndWait(SoupSession* session);

private:
    static void sent(void* session, void* result, void* self);
    static void chunkRead(void* stream, void* result, void* self);
    static void wroteBodyData(void* message, unsigned chunkSize, void* self);
    void watchBodySent();
    void readNextChunk();
    // Validates the response and notes its length.
    std::optional<TransferFailure> acceptResponse();
    std::optional<TransferFailure> validate() const;
    std::optional<TransferFailure> exceedsLimit(std::uint64_t bytes) const;
    // Stores a chunk of the response body read into the buffer and reports it.
    std::optional<TransferFailure> takeChunk(std::size_t size);
    std::optional<TransferFailure> write(std::size_t size);
    // Takes over the error.
    TransferFailure failureOf(GError* error) const;
    void finish(std::optional<TransferFailure> failure);

    SoupMessage* message_;
    std::shared_ptr<TransferRequest> request_;
    int responseBodyFile_;
    Handlers handlers_;
    GInputStream* body_ = nullptr;
    std::vector<char> buffer_;
    std::uint64_t sentBytes_ = 0;
    std::uint64_t receivedBytes_ = 0;
    std::int64_t expectedBytes_ = -1;
    std::optional<std::uint64_t> maximumBodyBytes_;
    // Keeps the exchange alive while libsoup works for it.
    std::shared_ptr<HttpTransfer> self_;
};

} // namespace zeb
