// Parameters of bridge calls as the page sends them: plain strings, numbers, and JSON objects
// decoded into request types.
#include "bridge/CustomDecodable.h"
#include "bridge/WebRequest.h"
#include "transfer/DownloadFileRequest.h"
#include "transfer/UploadFileRequest.h"
#include "transfer/WriteTextRequest.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Every decoder gets the same bytes and its result is discarded, so only crashes and sanitizer
// reports count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    zeb::CustomDecodable::decodeString(bytes);
    zeb::CustomDecodable::decodeInteger(bytes);
    zeb::CustomDecodable::decodeDouble(bytes);
    zeb::CustomDecodable::integerValue(bytes);
    // The input is the request's first argument, with empty optionals and a null pointer for the
    // rest.
    zeb::WebRequest request(bytes, std::nullopt, std::nullopt, std::nullopt, nullptr);
    // The same request is decoded into three request types and three plain types in turn.
    request.decodeParameters<zeb::DownloadFileRequest>();
    request.decodeParameters<zeb::UploadFileRequest>();
    request.decodeParameters<zeb::WriteTextRequest>();
    request.decodeParameters<std::string>();
    request.decodeParameters<std::int64_t>();
    request.decodeParameters<double>();
    return 0;
}
