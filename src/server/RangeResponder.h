#pragma once

#include "server/LocalHttpServer.h"

#include <memory>
#include <string>

namespace zeb {

// Answers through another responder with the part of the response that a Range header asks
// for (see `ByteRange`).
class RangeResponder : public HttpResponder {
public:
    RangeResponder(std::string rangeHeader, std::shared_ptr<HttpResponder> next)
        : rangeHeader_(std::move(rangeHeader)), next_(std::move(next)) {}

    void send(std::optional<HttpResponse> response) override;

private:
    std::string rangeHeader_;
    std::shared_ptr<HttpResponder> next_;
};

} // namespace zeb
