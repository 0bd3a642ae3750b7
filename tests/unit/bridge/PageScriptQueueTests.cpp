/*
 * Checks that PageScriptQueue defers scripts to the main queue and hands them to the page in the
 * order queued. EvaluationRecorder logs each evaluation as the list of scripts it carried, so the
 * test sees how scripts are grouped. Plain scripts queued in a row go out as one batch, and a
 * script with a completion goes alone, splitting the batches around it. A script can also carry an
 * object that is kept alive until the script is handed over or dropped.
 */
#include "bridge/PageScriptQueue.h"
#include "core/queues/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zeb {
namespace {

// Records what reached the page: each evaluation with the scripts it carried.
class EvaluationRecorder : public ScriptEvaluationTarget {
public:
    void evaluateBridgeScript(const std::string& script) override { evaluations.push_back({script}); }
    void evaluateBridgeScripts(const std::vector<std::string>& scripts) override { evaluations.push_back(scripts); }
    void evaluateScriptWithCompletion(const std::string& script, JSScriptHandler::Completion completion) override {
        evaluations.push_back({"with completion: " + script});
        // The completion receives the script's length, so c() yields 3.
        completion(nlohmann::json(script.size()));
    }
    std::vector<std::vector<std::string>> evaluations;
};

TEST(PageScriptQueue, EvaluatesLaterInQueuedOrderAcrossScriptsWithAndWithoutCompletion) {
    auto page = std::make_shared<EvaluationRecorder>();
    auto queue = std::make_shared<PageScriptQueue>(page);
    std::vector<std::optional<nlohmann::json>> results;

    queue->queue("a");
    // A script queued from another thread keeps its place between a and c().
    std::thread([&] { queue->queue("b"); }).join();
    queue->queue("c()", nullptr, [&](std::optional<nlohmann::json> result) { results.push_back(result); });
    queue->queue("d");
    // Nothing reaches the page until the main queue is drained.
    EXPECT_TRUE(page->evaluations.empty());

    MainQueue::drain();
    EXPECT_EQ(page->evaluations,
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"with completion: c()"}, {"d"}}));
    EXPECT_EQ(results, (std::vector<std::optional<nlohmann::json>>{nlohmann::json(3)}));
}

TEST(PageScriptQueue, HoldsWhatAScriptKeepsAliveUntilTheScriptIsHandedOver) {
    auto page = std::make_shared<EvaluationRecorder>();
    auto queue = std::make_shared<PageScriptQueue>(page);
    auto guard = std::make_shared<int>(1);
    std::weak_ptr<int> watched = guard;

    // The queue now holds the only reference, which the weak pointer staying live confirms.
    queue->queue("answer", std::move(guard));
    EXPECT_FALSE(watched.expired());
    MainQueue::drain();
    // Handing the script over releases what it kept alive.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(page->evaluations, (std::vector<std::vector<std::string>>{{"answer"}}));

    // With the page gone the script is dropped, and what it kept is still let go.
    auto second = std::make_shared<int>(2);
    watched = second;
    queue->queue("late", std::move(second));
    page.reset();
    MainQueue::drain();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace zeb
