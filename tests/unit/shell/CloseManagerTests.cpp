/*
 * Tests CloseManager with a terminate callback that counts calls. While a handler is registered,
 * closeRequest and requestTermination ask it instead of closing. After forgetHandlers, a close
 * goes through at once. A termination request with a delay quits on its own once the main queue
 * has run long enough.
 */
#include "core/queues/MainQueue.h"
#include "shell/app/CloseManager.h"

#include <gtest/gtest.h>

namespace zeb::test {
namespace {

class CloseManagerTest : public testing::Test {
protected:
    CloseManagerTest() {
        manager.setTerminate([this] { ++terminations; });
    }

    CloseManager manager;
    int terminations = 0;
    int asked = 0;
};

TEST_F(CloseManagerTest, ClosingAsksTheRegisteredHandlersOrClosesWhenThereAreNone) {
    manager.setHandler(1, [this] { ++asked; });
    manager.closeRequest();
    // Both kinds of request ask the handler, so asked is 2, and neither one terminates.
    manager.requestTermination();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(manager.reallyClose());

    // The page that registered the handler is gone.
    manager.forgetHandlers();
    manager.closeRequest();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(manager.reallyClose());
}

TEST_F(CloseManagerTest, ATerminationSignalQuitsByItselfWhenTheEditorDoesNot) {
    manager.setHandler(1, [this] { ++asked; });
    // Right after the call only the handler has been asked; runUntil then drives the main queue
    // until the terminate callback runs, bounded by 5.
    manager.requestTermination(0.2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(MainQueue::runUntil([this] { return terminations > 0; }, 5));
    EXPECT_EQ(terminations, 1);
}

} // namespace
} // namespace zeb::test
