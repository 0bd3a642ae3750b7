#pragma once

#include "bridge/WebObject.h"
#include "core/queues/SerialQueue.h"

#include <functional>
#include <optional>
#include <string>

namespace zeb {

class IncrementalUpdateManager;

// The web object "update": the page checks the content server's file map, then fetches and
// installs the missing files with progress, and may cancel the running request. Every
// function runs on the object's own queue; every answer is sent from the main queue.
class UpdateWebObject : public WebObject {
public:
    using ManagerSource = std::function<IncrementalUpdateManager&()>;

    // The manager is asked for on the first call (tests pass their own).
    explicit UpdateWebObject(ManagerSource manager = nullptr);

    std::string name() const override { return "update"; }
    const FunctionTable& functions() const override { return functions_; }

private:
    Status updateFileList(const WebRequest& request);
    Status updateMissingFiles(const WebRequest& request);
    Status cancelCurrentRequest(const WebRequest& request);

    // The parameter as an absolute URL; none, answered with `inputInvalid`, otherwise.
    static std::optional<std::string> decodeURL(const WebRequest& request);

    ManagerSource manager_;
    SerialQueue workQueue_{"incremental-update web-object queue"};
    FunctionTable functions_;
};

} // namespace zeb
