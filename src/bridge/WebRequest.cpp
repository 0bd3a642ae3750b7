/*
 * Delivers a request's answers. send checks the callback id and the shared handler, then forwards
 * to the handler. sendEncoded runs the encoder first and drops the answer if it throws.
 * decodingError prefixes decoder messages.
 */
#include "bridge/WebRequest.h"

#include "core/Log.h"

namespace zeb {

WebRequest::WebRequest(std::optional<std::string> data, std::optional<std::string> successCallbackId,
                       std::optional<std::string> failureCallbackId,
                       std::optional<std::string> extraCallbackId,
                       std::shared_ptr<const CallbackHandler> callbackHandler)
    : data_(std::move(data)), successCallbackId_(std::move(successCallbackId)),
      failureCallbackId_(std::move(failureCallbackId)), extraCallbackId_(std::move(extraCallbackId)),
      callbackHandler_(std::move(callbackHandler)) {}

void WebRequest::send(const std::optional<std::string>& callbackId,
                      const std::optional<std::string>& payload) const {
    // A callback id the page did not send, or a request built without a handler, only logs
    // noCallbackRegistered. The page gets nothing.
    if (!callbackId || !callbackHandler_ || !*callbackHandler_) {
        ZLOG_ERROR("Callback Error: {}", caseName(WebCommError::noCallbackRegistered));
        return;
    }
    (*callbackHandler_)(*callbackId, payload);
}

void WebRequest::sendEncoded(const std::optional<std::string>& callbackId,
                             const std::function<std::string()>& encode) const {
    std::string payload;
    // An encoder exception, such as JSON refusing non-UTF-8 text, is logged. No answer is sent, so
    // that page callback is never called for it.
    try {
        payload = encode();
    } catch (const std::exception& error) {
        ZLOG_ERROR("Callback Error: {}", error.what());
        return;
    }
    send(callbackId, payload);
}

Error WebRequest::decodingError(const std::string& description) {
    return Error("dataCorrupted: " + description);
}

} // namespace zeb
