#pragma once

#include "server/HttpResponse.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// The one byte range a GET request asks for with its Range header ("bytes=first-last",
// "bytes=first-" or "bytes=-suffix"), applied to a whole 200 response: 206 with that part,
// or 416 when the range lies beyond the body. Headers that do not parse, several ranges and
// other units leave the response whole, as the standard allows. A number too large for 64 bits
// reads as the largest one: beyond any body, never cut to a small one.
class ByteRange {
public:
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive

    // The range's part of the response, with Content-Range; a response that is not a whole
    // 200 is left as it is.
    static HttpResponse apply(const std::string& header, HttpResponse response);

private:
    struct Spec {
        std::optional<std::uint64_t> first;
        std::optional<std::uint64_t> last;
    };
    static std::optional<Spec> parseSpec(const std::string& text);
    // Against a body of `length` bytes; none when unsatisfiable.
    static std::optional<ByteRange> resolve(const Spec& spec, std::uint64_t length);
};

} // namespace zeb
