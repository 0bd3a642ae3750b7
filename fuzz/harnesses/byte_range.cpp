// The Range header of a request to the local server, against a body. The first line is the
// header, the rest the body. A 206 answer must be a part of the body.
#include "server/ByteRange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    auto header = input.substr(0, newline);
    auto body = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    auto response = zeb::ByteRange::apply(header, zeb::HttpResponse::data(body, "text/plain"));
    if (response.status == 206) {
        auto part = response.bodyText();
        if (part.empty() || part.size() > body.size() || body.find(part) == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
