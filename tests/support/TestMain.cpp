/*
 * Makes the thread running the tests the main queue's thread before any test starts.
 */
#include "core/queues/MainQueue.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    zeb::MainQueue::adoptCurrentThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
