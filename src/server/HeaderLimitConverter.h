#pragma once

#include <cstddef>
#include <functional>

typedef struct _GConverter GConverter;

namespace zeb {

// A pass-through converter on a connection's incoming bytes that measures each request's head
// (request line and headers, up to the blank line). libsoup drops a connection whose head is too
// large without a word; this notices first, so the client can be told 431 instead.
// After an overflow the rest of the connection's bytes are swallowed until it is closed.
class HeaderLimitConverter {
public:
    using Overflow = std::function<void()>;

    // A new GConverter; `overflow` runs once, on the reading thread, when a head passes `limit`.
    static GConverter* create(std::size_t limit, Overflow overflow);
    // A new request's head starts with the next byte read.
    static void expectHead(GConverter* converter);
};

} // namespace zeb
