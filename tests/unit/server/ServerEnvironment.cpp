/*
 * Registers a gtest global environment that, before any test runs, creates the shared test profile
 * and calls RequestProxy::shared() so the proxy exists, and destroys the profile after all tests.
 */
#include "ServerEnvironment.h"

#include <memory>

namespace zeb::test {
namespace {

std::unique_ptr<TestProfile> sharedProfile;

} // namespace

void ServerEnvironment::SetUp() {
    sharedProfile = std::make_unique<TestProfile>();
    RequestProxy::shared();
}

void ServerEnvironment::TearDown() {
    sharedProfile.reset();
}

TestProfile& ServerEnvironment::profile() {
    return *sharedProfile;
}

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ServerEnvironment);

} // namespace zeb::test
