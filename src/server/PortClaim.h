#pragma once

namespace zeb {

// Which local server port a running copy of the program holds, shared by all copies of one
// user through lock files in the user's runtime folder. A copy that cannot listen on its kept
// port learns from it whether another copy holds that port (and its web data is still good)
// or something else does.
class PortClaim {
public:
    // Marks the port as held by this process until it ends; a port held before is given up.
    static void hold(int port);
    // Whether another process of the program holds the port now.
    static bool heldByAnotherCopy(int port);
};

} // namespace zeb
