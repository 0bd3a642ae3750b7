#pragma once

#include "bridge/MessageHandler.h"
#include "bridge/ScriptEvaluationTarget.h"
#include "bridge/WebObject.h"
#include "core/queues/MainQueue.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeb::test {

// Stands in for the web view: records every script the bridge evaluates. The record outlives
// the target, so a test can drop the target and still see what reached it.
class ScriptRecorder : public ScriptEvaluationTarget {
public:
    struct Record {
        std::mutex mutex;
        std::vector<std::string> scripts;
        std::atomic<bool> evaluatedOffMainThread{false};
    };

    explicit ScriptRecorder(std::shared_ptr<Record> record = std::make_shared<Record>())
        : record_(std::move(record)) {}

    void evaluateBridgeScript(const std::string& script) override {
        if (!MainQueue::isMainThread()) {
            record_->evaluatedOffMainThread = true;
        }
        std::lock_guard lock(record_->mutex);
        record_->scripts.push_back(script);
    }

    std::vector<std::string> scripts() const {
        std::lock_guard lock(record_->mutex);
        return record_->scripts;
    }
    const std::shared_ptr<Record>& record() const { return record_; }

private:
    std::shared_ptr<Record> record_;
};

// A web object whose functions each test sets.
class TestWebObject : public WebObject {
public:
    explicit TestWebObject(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    const FunctionTable& functions() const override { return table; }

    FunctionTable table;

private:
    std::string name_;
};

// A message handler with the given web objects over a recording page, and the log lines.
class MessageHandlerTest : public testing::Test {
protected:
    explicit MessageHandlerTest(const std::vector<std::shared_ptr<WebObject>>& objects) : handler(objects) {
        handler.setScriptTarget(page);
    }
    ~MessageHandlerTest() override {
        // Nothing queued by one test may reach the next.
        MainQueue::drain();
    }

    void call(const nlohmann::json& body) { handler.didReceive(body); }
    // Every script evaluated so far, after running the main queue.
    std::vector<std::string> evaluated() {
        MainQueue::drain();
        return page->scripts();
    }
    std::vector<std::string> errors() const { return log.at(spdlog::level::err); }
    // The payloads of the answers evaluated so far for that callback id, as JSON.
    std::vector<nlohmann::json> answers(const std::string& id) const {
        std::vector<nlohmann::json> payloads;
        auto prefix = "__bridge.callBackWithID(\"" + id + "\", ";
        for (const auto& script : page->scripts()) {
            if (script.rfind(prefix, 0) == 0) {
                payloads.push_back(
                    nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1)));
            }
        }
        return payloads;
    }

    static std::string answer(const std::string& id, const std::string& payload) {
        return "__bridge.callBackWithID(\"" + id + "\", " + payload + ")";
    }
    static std::string answer(const std::string& id) { return "__bridge.callBackWithID(\"" + id + "\")"; }
    static std::string removal(const std::string& id) {
        return "__bridge.removeCallBackWithID(\"" + id + "\")";
    }

    LogLines log;
    std::shared_ptr<ScriptRecorder> page = std::make_shared<ScriptRecorder>();
    MessageHandler handler;
};

// A message handler with the web object "obj", whose functions each test sets.
class BridgeTest : public MessageHandlerTest {
protected:
    BridgeTest() : BridgeTest(std::make_shared<TestWebObject>("obj")) {}

    std::shared_ptr<TestWebObject> object;

private:
    explicit BridgeTest(std::shared_ptr<TestWebObject> testObject)
        : MessageHandlerTest({testObject}), object(std::move(testObject)) {}
};

} // namespace zeb::test
