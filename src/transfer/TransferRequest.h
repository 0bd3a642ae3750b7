#pragma once

#include <string>

typedef struct _GCancellable GCancellable;

namespace zeb {

// A running transfer, which its holder may cancel from any thread; a cancelled transfer
// completes with `httpCancelled`.
class TransferRequest {
public:
    explicit TransferRequest(std::string url);
    ~TransferRequest();
    TransferRequest(const TransferRequest&) = delete;
    TransferRequest& operator=(const TransferRequest&) = delete;

    // The URL text the transfer was started with.
    const std::string& url() const { return url_; }
    void cancel();
    bool isCancelled() const;
    GCancellable* cancellable() const { return cancellable_; }

private:
    std::string url_;
    GCancellable* cancellable_;
};

} // namespace zeb
