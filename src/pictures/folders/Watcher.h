#pragma once

namespace zeb {

// Watches one folder for changes while it exists.
class Watcher {
public:
    virtual ~Watcher() = default;
};

} // namespace zeb
