#include "core/FatalError.h"

#include "core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zeb {
namespace {

std::atomic<FatalErrorPresenter> presenter{nullptr};

} // namespace

void setFatalErrorPresenter(FatalErrorPresenter newPresenter) {
    presenter = newPresenter;
}

void fatalError(const std::string& message) {
    ZLOG_ERROR("{}", message);
    Log::logger().flush();
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    // Taken, so that a fatal error while presenting one does not present again.
    if (auto present = presenter.exchange(nullptr); present && !Log::isDebuggerAttached()) {
        present(message);
    }
    if (Log::isDebuggerAttached()) {
        std::abort();
    }
    // No exit handlers: other threads may still be running with the objects they would destroy.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace zeb
