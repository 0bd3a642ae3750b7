#pragma once

#include <optional>
#include <string>

typedef struct _SoupServerMessage SoupServerMessage;

namespace zeb {

// The path and query of a server request as the client wrote them. libsoup replaces a
// request's address by its decoded form in its own "got-headers" handler; an emission hook,
// which runs before every handler, keeps the escaped form on each message.
class RawRequestTarget {
public:
    // Installs the hook for every libsoup server of the process; call before requests arrive.
    static void install();
    // The kept path and query ("?" between them when there is a query); none when the message
    // arrived before the hook was installed.
    static std::optional<std::string> of(SoupServerMessage* message);
};

} // namespace zeb
