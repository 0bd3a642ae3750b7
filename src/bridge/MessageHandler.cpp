/*
 * Turns page call messages into calls on web objects. dispatch reads the JSON body and splits its
 * name into object and function. It builds a WebRequest whose callback handler queues answer
 * scripts on the page queue, then runs the function; didReceive then flushes the queue. Removal
 * scripts for the call's callback ids are queued by guards that are destroyed when the last answer
 * and request copy release them. Call setScriptTarget before the first message: a handler made
 * while no queue exists drops every answer and removal.
 */
#include "bridge/MessageHandler.h"

#include "bridge/CallbackScripts.h"
#include "bridge/DeallocBlockContainer.h"
#include "core/Log.h"

namespace zeb {
namespace {

// A missing key, or a value that is not a JSON string (such as a number), gives none.
std::optional<std::string> stringValue(const nlohmann::json& body, const char* key) {
    auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::string printed(const nlohmann::json& body) {
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// When two objects share a name, emplace keeps the first one.
MessageHandler::MessageHandler(const std::vector<std::shared_ptr<WebObject>>& webObjects) {
    for (const auto& object : webObjects) {
        webObjects_.emplace(object->name(), object);
    }
}

void MessageHandler::setScriptTarget(std::weak_ptr<ScriptEvaluationTarget> target) {
    // This replaces the queue. Callback handlers already made keep the queue they captured.
    scriptQueue_ = std::make_shared<PageScriptQueue>(std::move(target));
}

std::shared_ptr<WebObject> MessageHandler::webObject(const std::string& name) const {
    auto found = webObjects_.find(name);
    return found == webObjects_.end() ? nullptr : found->second;
}

// Answers given during the call leave with it rather than one turn of the main loop later,
// which would cost each round trip more than the whole call. The request is gone by the
// flush, so its callback ids' removals go in the same batch as its answers.
void MessageHandler::didReceive(const nlohmann::json& body) {
    dispatch(body);
    if (scriptQueue_) {
        scriptQueue_->flush();
    }
}

void MessageHandler::dispatch(const nlohmann::json& body) {
    auto name = body.is_object() ? stringValue(body, "name") : std::nullopt;
    if (!name) {
        ZLOG_ERROR("Invalid input format for message: {}", printed(body));
        return;
    }
    auto separator = name->find('.');
    // Exactly one dot is accepted. "a.b" passes, while "ab" and "a.b.c" are refused.
    if (separator == std::string::npos || name->find('.', separator + 1) != std::string::npos) {
        ZLOG_ERROR("Invalid number of components in call {}", *name);
        return;
    }
    auto success = stringValue(body, "success");
    auto failure = stringValue(body, "failure");
    auto extra = stringValue(body, "extraCallback");
    std::vector<std::string> callbackIds;
    // Ids are collected in success, failure, extra order. A repeated id gets one removal script
    // per occurrence.
    for (const auto* id : {&success, &failure, &extra}) {
        if (*id) {
            callbackIds.push_back(**id);
        }
    }
    // The request is built before the lookups. On an early return below it is destroyed, so its
    // callback ids are still removed from the page.
    WebRequest request(stringValue(body, "parameters"), success, failure, extra,
                       makeCallbackHandler(callbackIds));

    auto object = webObject(name->substr(0, separator));
    if (!object) {
        ZLOG_ERROR("WebObject not found for name: {}", *name);
        return;
    }
    const auto& functions = object->functions();
    auto function = functions.find(name->substr(separator + 1));
    if (function == functions.end()) {
        ZLOG_ERROR("Function not found for name {}", *name);
        return;
    }
    // The function may copy the request and answer later. The ids stay registered until every copy
    // is gone.
    Status status = function->second(request);
    if (!status.isOk()) {
        // A returned failure is answered on the failure callback with 12, even if the function
        // already answered.
        request.reject(GeneralError::inputInvalid);
        ZLOG_ERROR("Error when calling webobject {}: {}", *name, status.error().description());
    }
}

std::shared_ptr<const WebRequest::CallbackHandler> MessageHandler::makeCallbackHandler(
    const std::vector<std::string>& callbackIds) const {
    // Capturing the queue by value keeps it alive for as long as any guard or handler exists.
    auto queue = scriptQueue_;
    // Each container queues its id's removal when destroyed. That happens only when the last
    // shared owner of the vector lets go.
    auto containers = std::make_shared<std::vector<std::unique_ptr<DeallocBlockContainer>>>();
    for (const auto& callbackId : callbackIds) {
        containers->push_back(std::make_unique<DeallocBlockContainer>([queue, callbackId] {
            if (queue) {
                queue->queue(CallbackScripts::removal(callbackId));
            }
        }));
    }
    // Queued answers hold the guards, so the removal scripts come after every answer.
    std::shared_ptr<const void> guards = containers;
    return std::make_shared<const WebRequest::CallbackHandler>(
        [queue, guards](const std::string& callbackId, const std::optional<std::string>& payload) {
            if (queue) {
                queue->queue(CallbackScripts::answer(callbackId, payload), guards);
            }
        });
}

} // namespace zeb
