#pragma once

#include <string>

namespace zeb {

// The acceptance rule of every transfer: a status from 200 to 299 and a content type that the
// request's Accept header allows (any type when the request has none).
class ResponseValidation {
public:
    static bool isAcceptable(int status, const std::string& acceptHeader, const std::string& contentType);
    static bool acceptsContentType(const std::string& acceptHeader, const std::string& contentType);
};

} // namespace zeb
