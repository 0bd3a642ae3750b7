/*
 * Holds one call's parameter text, up to three callback ids and the handler shared with its
 * copies. fulfill, reject and handleAdditional pick the success, failure or extra id. They encode
 * the value through encodeValue or encodeError and forward the text to the handler.
 * decodeParameters chooses a reader by target type: raw scalar readers for string, int64 and
 * double, and the JSON parser for anything else.
 */
#pragma once

#include "bridge/CustomDecodable.h"
#include "bridge/Error.h"
#include "bridge/GeneralError.h"
#include "bridge/ValueEncoding.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace zeb {

// One decoded call from the page. Copies share the callback handler, and with it the guards
// that keep the call's callback ids registered in the page: the ids are removed after the
// last copy is dropped and every answer it queued has been evaluated. The answering
// operations may be called from any thread, any number of times.
class WebRequest {
public:
    using CallbackHandler =
        std::function<void(const std::string& callbackId, const std::optional<std::string>& payload)>;

    // A default-constructed request has no handler, so each of its answers only logs an error.
    WebRequest() = default;
    WebRequest(std::optional<std::string> data, std::optional<std::string> successCallbackId,
               std::optional<std::string> failureCallbackId,
               std::optional<std::string> extraCallbackId,
               std::shared_ptr<const CallbackHandler> callbackHandler);

    const std::optional<std::string>& data() const { return data_; }
    const std::optional<std::string>& successCallbackId() const { return successCallbackId_; }
    const std::optional<std::string>& failureCallbackId() const { return failureCallbackId_; }
    const std::optional<std::string>& extraCallbackId() const { return extraCallbackId_; }

    // No payload is sent, so the script is callBackWithID("id") with no second argument.
    void fulfill() const { send(successCallbackId_, std::nullopt); }
    template <typename T>
    void fulfill(const T& value) const {
        // The lambda runs before sendEncoded returns, so capturing value by reference is enough.
        sendEncoded(successCallbackId_, [&] { return encodeValue(value); });
    }
    template <typename E>
    void reject(const E& error) const {
        // Overload resolution picks the encoding. GeneralError::inputInvalid gives the payload
        // "12", and a JSON record gives its dump.
        sendEncoded(failureCallbackId_, [&] { return encodeError(error); });
    }
    void handleAdditional() const { send(extraCallbackId_, std::nullopt); }
    template <typename T>
    void handleAdditional(const T& value) const {
        sendEncoded(extraCallbackId_, [&] { return encodeValue(value); });
    }

    template <typename T>
    Result<T> decodeParameters() const;

private:
    void send(const std::optional<std::string>& callbackId,
              const std::optional<std::string>& payload) const;
    void sendEncoded(const std::optional<std::string>& callbackId,
                     const std::function<std::string()>& encode) const;
    static Error decodingError(const std::string& description);

    std::optional<std::string> data_;
    std::optional<std::string> successCallbackId_;
    std::optional<std::string> failureCallbackId_;
    std::optional<std::string> extraCallbackId_;
    // Shared with copies. The handler's guards are released only when the last copy and every
    // queued answer drop it.
    std::shared_ptr<const CallbackHandler> callbackHandler_;
};

template <typename T>
Result<T> WebRequest::decodeParameters() const {
    // Only absent parameters fail here. Bad scalar text still yields 0 or an empty string.
    if (!data_) {
        return makeError(WebCommError::parametersMissing);
    }
    // Scalars skip JSON parsing. "42" becomes 42 for int64, and a string keeps its escapes, so
    // "\"a\\nb\"" yields a\nb with the backslash intact.
    if constexpr (std::is_same_v<T, std::string>) {
        return CustomDecodable::decodeString(*data_);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return CustomDecodable::decodeInteger(*data_);
    } else if constexpr (std::is_same_v<T, double>) {
        return CustomDecodable::decodeDouble(*data_);
    } else {
        try {
            // Any other type is parsed and converted through its from_json. A parse or conversion
            // exception becomes a dataCorrupted error.
            return nlohmann::json::parse(*data_).get<T>();
        } catch (const std::exception& error) {
            return decodingError(error.what());
        }
    }
}

} // namespace zeb
