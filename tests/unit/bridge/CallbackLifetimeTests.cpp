/*
 * Tests how the bridge keeps callback ids for requests that outlive the call. A function that
 * stores a WebRequest copy holds its ids; each answer is evaluated on the main thread as a
 * callBackWithID script, and removal scripts for the ids come only once the last copy is gone.
 * Copies answer from worker threads while the main queue runs, and the recorded scripts are
 * checked for per-thread order, counts and removals.
 */
#include "support/BridgeFakes.h"

#include "bridge/GeneralError.h"

#include <set>
#include <optional>
#include <thread>

namespace zeb::test {
namespace {

using nlohmann::json;

bool isRemoval(const std::string& script) {
    return script.rfind("__bridge.removeCallBackWithID(", 0) == 0;
}

// A function that keeps its request, as observers and long transfers do.
class KeptRequestTest : public BridgeTest {
protected:
    KeptRequestTest() {
        // Storing a copy of the request keeps its ids registered after the function has returned.
        object->table["keep"] = [this](const WebRequest& request) {
            kept = request;
            return Status::ok();
        };
    }
    std::optional<WebRequest> kept;
};

TEST_F(KeptRequestTest, IdsStayRegisteredUntilTheLastCopyIsDroppedAndAreRemovedAfterEveryAnswer) {
    call({{"name", "obj.keep"}, {"success", "s"}, {"failure", "f"}, {"extraCallback", "e"}});
    ASSERT_TRUE(kept);
    EXPECT_TRUE(evaluated().empty()) << "the kept copy holds the ids";

    // Three copies answer from three threads, each in its own order, while the main thread
    // keeps evaluating; the kept copy outlives them all.
    constexpr int kProgressPerThread = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // Each thread captures its own copy, so four copies live while the threads answer.
        threads.emplace_back([copy = *kept, t] {
            for (int k = 0; k < kProgressPerThread; ++k) {
                // Values t * 1000 + k keep every thread's answers distinct: thread 2's fifth
                // answer is 2004.
                copy.handleAdditional(t * 1000 + k);
            }
            if (t == 0) copy.fulfill(std::string("done"));
            if (t == 1) copy.reject(GeneralError::io);
            if (t == 2) copy.handleAdditional();
        });
    }
    // 40 progress answers per thread plus one final answer from each of the three gives 123
    // scripts.
    constexpr size_t kAnswers = 3 * kProgressPerThread + 3;
    MainQueue::runUntil([&] { return page->scripts().size() >= kAnswers; }, 10);
    for (auto& thread : threads) {
        thread.join();
    }
    auto scripts = evaluated();
    ASSERT_EQ(scripts.size(), kAnswers);
    for (const auto& script : scripts) {
        EXPECT_FALSE(isRemoval(script)) << "removed while a copy still lives: " << script;
    }

    // Each thread's answers arrive in the order that thread gave them.
    for (int t = 0; t < 3; ++t) {
        std::vector<std::string> expected;
        for (int k = 0; k < kProgressPerThread; ++k) {
            expected.push_back(answer("e", std::to_string(t * 1000 + k)));
        }
        expected.push_back(t == 0 ? answer("s", "\"done\"") : t == 1 ? answer("f", "110") : answer("e"));
        std::vector<std::string> seen;
        for (const auto& script : scripts) {
            // Keeping only this thread's scripts checks their relative order while other threads'
            // answers interleave.
            if (std::find(expected.begin(), expected.end(), script) != expected.end()) {
                seen.push_back(script);
            }
        }
        EXPECT_EQ(seen, expected) << "thread " << t;
    }

    // Dropping the last copy queues one removal per id; their order among themselves is not fixed,
    // so they are compared as a multiset.
    kept.reset();
    scripts = evaluated();
    ASSERT_EQ(scripts.size(), kAnswers + 3);
    std::multiset<std::string> removals(scripts.begin() + kAnswers, scripts.end());
    EXPECT_EQ(removals, (std::multiset<std::string>{removal("s"), removal("f"), removal("e")}));
    // Scripts are evaluated only on the main thread, even when the answers came from workers.
    EXPECT_FALSE(page->record()->evaluatedOffMainThread);
}

TEST_F(KeptRequestTest, TheLastCopyDroppedOnAnotherThreadRemovesTheIdsAfterItsAnswers) {
    call({{"name", "obj.keep"}, {"success", "s"}, {"extraCallback", "e"}});
    ASSERT_TRUE(kept);
    constexpr int kAnswers = 200;
    std::atomic<bool> finished{false};
    // The copy is moved into the worker, so resetting kept leaves the worker's copy as the last
    // one.
    std::thread worker([request = std::move(*kept), &finished]() mutable {
        for (int k = 0; k < kAnswers; ++k) {
            request.handleAdditional(k);
        }
        request.fulfill();
        // The last copy goes with this thread's lambda, on this thread.
        request = WebRequest();
        finished = true;
    });
    kept.reset();
    // Evaluating concurrently, so answers are queued and run while the worker still answers.
    MainQueue::runUntil([&] { return finished.load(); }, 10);
    worker.join();

    std::vector<std::string> expected;
    for (int k = 0; k < kAnswers; ++k) {
        expected.push_back(answer("e", std::to_string(k)));
    }
    expected.push_back(answer("s"));
    auto scripts = evaluated();
    // Two scripts beyond the answers: the removals of s and e.
    ASSERT_EQ(scripts.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(scripts.begin(), scripts.begin() + expected.size()), expected);
    EXPECT_EQ(std::multiset<std::string>(scripts.end() - 2, scripts.end()),
              (std::multiset<std::string>{removal("s"), removal("e")}));

    // Nothing more comes later.
    MainQueue::runUntil([] { return false; }, 0.05);
    EXPECT_EQ(page->scripts().size(), scripts.size());
}

TEST_F(BridgeTest, AOneShotAnswerGivenTwiceGivesTwoAnswersThenOneRemovalPerId) {
    object->table["twice"] = [](const WebRequest& request) {
        request.fulfill(std::string("a"));
        request.fulfill(std::string("a"));
        return Status::ok();
    };
    call({{"name", "obj.twice"}, {"success", "s1"}, {"failure", "f1"}});
    auto scripts = evaluated();
    // Both answers are evaluated; since the request is not kept, the ids s1 and f1 are each
    // removed once after the function returns.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0], answer("s1", "\"a\""));
    EXPECT_EQ(scripts[1], answer("s1", "\"a\""));
    EXPECT_EQ(std::multiset<std::string>(scripts.begin() + 2, scripts.end()),
              (std::multiset<std::string>{removal("s1"), removal("f1")}));
}

} // namespace
} // namespace zeb::test
