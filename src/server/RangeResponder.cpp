/*
 * Trims a present response to the kept Range header before passing it on; none passes unchanged.
 */
#include "server/RangeResponder.h"

#include "server/ByteRange.h"

namespace zeb {

void RangeResponder::send(std::optional<HttpResponse> response) {
    if (response) {
        response = ByteRange::apply(rangeHeader_, std::move(*response));
    }
    next_->send(std::move(response));
}

} // namespace zeb
