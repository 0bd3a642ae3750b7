#pragma once

#include "server/ResponseHandler.h"

#include <memory>
#include <mutex>
#include <optional>

namespace zeb::test {

// Hands out a ResponseHandler and keeps what it was completed with.
class ResponseRecorder {
public:
    ResponseRecorder() : state_(std::make_shared<State>()) {}

    std::shared_ptr<ResponseHandler> handler() const {
        auto state = state_;
        return std::make_shared<ResponseHandler>([state](std::optional<HttpResponse> response) {
            std::lock_guard lock(state->mutex);
            ++state->completions;
            state->response = std::move(response);
        });
    }
    int completions() const {
        std::lock_guard lock(state_->mutex);
        return state_->completions;
    }
    // The response delivered last; the test fails when there is none.
    HttpResponse response() const {
        std::lock_guard lock(state_->mutex);
        return state_->response.value_or(HttpResponse::text("no response delivered", 0));
    }

private:
    struct State {
        std::mutex mutex;
        int completions = 0;
        std::optional<HttpResponse> response;
    };
    std::shared_ptr<State> state_;
};

} // namespace zeb::test
