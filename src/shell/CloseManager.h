#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zeb {

// Turns every attempt to close the main window or quit into a request to the editor, which
// quits through "closeApplication" once it has saved.
class CloseManager {
public:
    using Handler = std::function<void()>;
    using Terminate = std::function<void()>;

    static CloseManager& shared();

    bool reallyClose() const { return reallyClose_; }
    void setReallyClose() { reallyClose_ = true; }
    void setHandler(std::uint32_t id, Handler handler) { closeHandlers_[id] = std::move(handler); }
    // False when no handler has that id.
    bool removeHandler(std::uint32_t id) { return closeHandlers_.erase(id) > 0; }
    bool hasHandler(std::uint32_t id) const { return closeHandlers_.count(id) > 0; }
    // Runs every registered handler once.
    void closeRequest();
    // How the application terminates; set by the application at start.
    void setTerminate(Terminate terminate) { terminate_ = std::move(terminate); }
    // Terminates when closing is allowed, otherwise asks the editor.
    void requestTermination();
    // The warning that ends the application when dismissed.
    void showFatalWarning(const std::string& message);

private:
    bool reallyClose_ = false;
    std::map<std::uint32_t, Handler> closeHandlers_;
    Terminate terminate_;
};

} // namespace zeb
