/*
 * Checks that HttpSession runs blocking work on a thread other than the caller's, hands it a
 * non-null SoupSession, and that destroying the session waits for that work to finish.
 */
#include "server/HttpSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zeb {
namespace {

TEST(HttpSession, BlockingWorkRunsOnAThreadOfItsOwnAndOutlivesNoSession) {
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    {
        HttpSession session(HttpSession::Configuration{"test-agent", 5});
        session.performBlocking([&](SoupSession* soupSession) {
            ranOn = std::this_thread::get_id();
            EXPECT_NE(soupSession, nullptr);
            // Still running when the session is asked to go away.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        });
    }
    // Set only after the 100 ms sleep, so true here means the destructor waited for the work.
    EXPECT_TRUE(finished);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

} // namespace
} // namespace zeb
