/*
 * Each request owns one GCancellable, made in the constructor and unreferenced in the destructor;
 * cancel and isCancelled simply forward to it.
 */
#include "transfer/TransferRequest.h"

#include <gio/gio.h>

namespace zeb {

TransferRequest::TransferRequest(std::string url) : url_(std::move(url)), cancellable_(g_cancellable_new()) {}

TransferRequest::~TransferRequest() {
    g_object_unref(cancellable_);
}

void TransferRequest::cancel() {
    g_cancellable_cancel(cancellable_);
}

bool TransferRequest::isCancelled() const {
    return g_cancellable_is_cancelled(cancellable_);
}

} // namespace zeb
