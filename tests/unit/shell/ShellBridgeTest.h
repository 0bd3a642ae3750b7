#pragma once

#include "support/BridgeFakes.h"
#include "support/TestProfile.h"

namespace zeb::test {

struct ProfileHolder {
    TestProfile profile;
};

// The bridge over the given shell web objects, in a test profile that exists first.
class ShellBridgeTest : private ProfileHolder, public MessageHandlerTest {
protected:
    explicit ShellBridgeTest(const std::vector<std::shared_ptr<WebObject>>& objects) : MessageHandlerTest(objects) {}
};

} // namespace zeb::test
