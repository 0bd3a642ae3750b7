#pragma once

#include <string>

namespace zeb {

// Why an HTTP transfer did not succeed; `transferError` turns it into the page's error code.
struct TransferFailure {
    enum class Kind {
        cancelled,  // cancelled explicitly
        validation, // a status outside 200 to 299, or a content type the request did not accept
        storage,    // the received data could not be written or put in place (a full disk, ...)
        other,      // no connection, a timeout, ...
    };
    Kind kind = Kind::other;
    std::string description;
};

} // namespace zeb
