/*
 * Answers one libsoup request, either at once or later from another thread. The constructor takes
 * its own reference on the message. Whichever comes first, `send` or the destructor, answers,
 * decided through `sent_`. `deliver` fills the message directly while the handler is still running
 * on the server thread; otherwise it queues the fill and unpause onto the server queue.
 * `handlerReturned` pauses a message that has no answer yet, and `mutex_` keeps `insideHandler_`
 * and `answered_` consistent between the two paths.
 */
#include "server/SoupResponder.h"

#include "core/queues/ContextQueue.h"

#include <libsoup/soup.h>

namespace zeb {

// The extra reference is released by `deliver` on either path, so the message outlives the
// handler's return.
SoupResponder::SoupResponder(SoupServerMessage* message, std::shared_ptr<ContextQueue> serverQueue)
    : message_(SOUP_SERVER_MESSAGE(g_object_ref(message))), serverQueue_(std::move(serverQueue)) {}

SoupResponder::~SoupResponder() {
    // `exchange` tests and marks in one step, so a responder already answered through `send` sends
    // nothing more and releases the message only once.
    if (!sent_.exchange(true)) {
        deliver(HttpResponse::text("Internal Server Error", 500));
    }
}

void SoupResponder::send(std::optional<HttpResponse> response) {
    // Every send after the first is dropped.
    if (sent_.exchange(true)) {
        return;
    }
    deliver(std::move(response));
}

void SoupResponder::handlerReturned() {
    std::lock_guard lock(mutex_);
    insideHandler_ = false;
    // A direct answer is already in the message; only a request still waiting is paused, and
    // libsoup then holds it until the queued `deliver` unpauses it.
    if (!answered_) {
        soup_server_message_pause(message_);
    }
}

void SoupResponder::apply(SoupServerMessage* message, const std::optional<HttpResponse>& response) {
    // No response becomes a 404 with an empty body.
    if (!response) {
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(response->status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response->headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // Replacing rather than appending lets a non-empty `contentType` override any Content-Type
    // given in `headers`.
    if (!response->contentType.empty()) {
        soup_message_headers_replace(headers, "Content-Type", response->contentType.c_str());
    }
    // A null or empty body leaves the response body untouched.
    if (response->body && g_bytes_get_size(response->body.get()) > 0) {
        soup_message_body_append_bytes(soup_server_message_get_response_body(message), response->body.get());
    }
}

void SoupResponder::deliver(std::optional<HttpResponse> response) {
    {
        std::lock_guard lock(mutex_);
        // The direct path is taken only before `handlerReturned` and only on the thread that owns
        // the server context; holding the lock keeps `handlerReturned` from pausing in between.
        if (insideHandler_ && g_main_context_is_owner(serverQueue_->context())) {
            apply(message_, response);
            answered_ = true;
            // Nothing runs later for this message, so the constructor's reference is dropped here.
            g_object_unref(message_);
            return;
        }
    }
    // The server thread runs this after `handlerReturned` paused the message; answers given in
    // one burst reach it in one batch. A message whose server is gone is only released.
    std::shared_ptr<SoupServerMessage> message(message_, g_object_unref);
    serverQueue_->async([message, response = std::move(response)] {
        apply(message.get(), response);
        soup_server_message_unpause(message.get());
    });
}

} // namespace zeb
