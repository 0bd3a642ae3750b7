#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zeb {

// Turns every attempt to close the main window or quit into a request to the editor, which
// quits through "closeApplication" once it has saved. With no editor handler to ask (a page
// that failed to load or registers none, a page gone with its web process) closing closes.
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
    // Forgets every handler: the page that registered them is gone.
    void forgetHandlers() { closeHandlers_.clear(); }
    // Runs every registered handler once; terminates when there is none.
    void closeRequest();
    // How the application terminates; set by the application at start.
    void setTerminate(Terminate terminate) { terminate_ = std::move(terminate); }
    // Terminates when closing is allowed, otherwise asks the editor.
    void requestTermination();
    // Asks like `requestTermination`, and terminates by itself when the editor has not quit
    // within `graceSeconds` (for a termination signal, which must end the program).
    void requestTermination(double graceSeconds);
    // The warning that ends the application when dismissed.
    void showFatalWarning(const std::string& message);

private:
    void terminateNow();

    bool reallyClose_ = false;
    std::map<std::uint32_t, Handler> closeHandlers_;
    Terminate terminate_;
};

} // namespace zeb
