/*
 * Checks PortClaim against a forked child holding a claim: the parent sees that one port held, not
 * its neighbour or 0, and sees it free once the child is killed.
 */
#include "server/PortClaim.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeb::test {
namespace {

// Another copy of the program is another process holding its claim.
TEST(PortClaimTest, APortHeldByAnotherCopyIsToldApartFromAFreeOne) {
    // A port from the process id, between 40000 and 59999, so parallel test runs rarely pick the
    // same one.
    const int port = 40000 + static_cast<int>(getpid() % 20000);
    EXPECT_FALSE(PortClaim::heldByAnotherCopy(port));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    if (other == 0) {
        PortClaim::hold(port);
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has taken its claim, so the checks below cannot run before it.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(PortClaim::heldByAnotherCopy(port));
    EXPECT_FALSE(PortClaim::heldByAnotherCopy(port + 1));
    EXPECT_FALSE(PortClaim::heldByAnotherCopy(0));
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    EXPECT_FALSE(PortClaim::heldByAnotherCopy(port)) << "the claim ends with its process";
    close(ready[0]);
    close(ready[1]);
}

} // namespace
} // namespace zeb::test
