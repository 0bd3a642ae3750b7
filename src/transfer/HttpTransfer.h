#pragma once

#include "transfer/TransferFailure.h"
#include "transfer/TransferRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GInputStream GInputStream;
typedef struct _SoupMessage SoupMessage;
typedef struct _SoupSession SoupSession;

namespace zeb {

// One HTTP exchange of a transfer, run entirely on the HTTP session's thread: sends the
// message, validates the response and streams its body, chunk by chunk, into a file or
// nowhere. Every handler is called on the session's thread.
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

    void start(SoupSession* session);

private:
    static void sent(void* session, void* result, void* self);
    static void chunkRead(void* stream, void* result, void* self);
    static void wroteBodyData(void* message, unsigned chunkSize, void* self);
    void readNextChunk();
    std::optional<TransferFailure> validate() const;
    std::optional<TransferFailure> write(std::size_t size);
    TransferFailure failureOf(const char* message, bool cancelled) const;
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
    // Keeps the exchange alive while libsoup works for it.
    std::shared_ptr<HttpTransfer> self_;
};

} // namespace zeb
