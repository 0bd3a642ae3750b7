#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace zeb::e2e {

// The real program on a virtual display of its own, with a copy of the shipped bundle whose
// start page is a fixture page, in a temporary profile. The page reports through the bridge's
// log function: "REPORT {json}" lines on the program's standard error.
class E2eSession {
public:
    using Seconds = std::chrono::duration<double>;

    explicit E2eSession(const std::string& fixturePage);
    ~E2eSession();
    E2eSession(const E2eSession&) = delete;
    E2eSession& operator=(const E2eSession&) = delete;

    // Replaces a placeholder text in the start page before the program starts.
    void replaceInPage(const std::string& placeholder, const std::string& text);
    void setEnvironment(const std::string& name, const std::string& value);
    // Adds command-line arguments for the program's next start.
    void addArguments(const std::vector<std::string>& arguments);
    // Adds a file to the bundle copy before the program starts.
    void addResource(const std::string& relativePath, const std::string& contents);
    // Starts the program; again after it ended, on the same display and profile.
    void start();
    // Starts another copy with the same profile and waits for it to end: its exit status
    // (none after the timeout) and its standard error.
    std::pair<std::optional<int>, std::string> runAnotherCopy(Seconds timeout);
    // Sends a signal to the program itself (not to the session bus wrapper around it).
    bool signalProgram(int signalNumber);
    // Ends the page's web processes with SIGKILL; false when there was none.
    bool killWebProcesses();
    // Forgets the output seen so far, so that waiting finds only what comes next.
    void forgetOutput();
    // The data of the page's report with that name, or none after the timeout.
    std::optional<nlohmann::json> waitForReport(const std::string& name, Seconds timeout);
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& matches, Seconds timeout);
    // Asks the window with that role to close, as a window manager's close button does.
    bool closeWindow(const std::string& role);
    // Whether a window with that role is shown (mapped) on the display.
    bool isWindowShown(const std::string& role);
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0; // on the screen
    };
    // Where the window with that role is on the screen.
    std::optional<Geometry> windowGeometry(const std::string& role);
    // The colours (0xRRGGBB) of the window's pixels in the rectangle, row by row.
    std::vector<std::uint32_t> windowPixels(const std::string& role, const Geometry& rectangle);
    // Waits until the window with that role is shown or hidden, as asked.
    bool waitForWindow(const std::string& role, bool shown, Seconds timeout);
    // Gives the window with that role the keyboard, as a window manager does for a new dialog.
    bool focusWindow(const std::string& role);
    // Clicks the middle of the window with that role, as a user's pointer does.
    bool clickWindow(const std::string& role);
    // Drags with the pointer's first button from the middle of one window to the middle of
    // another, in small steps, as a user drags a file from a file manager.
    bool dragPointer(const std::string& fromRole, const std::string& toRole);
    // The display the program runs on (":N").
    std::string displayName() const { return ":" + std::to_string(display_); }
    // Presses and releases keys through the display's test extension, one combination after
    // another: "ctrl+shift+s", "F10", "Return", "a".
    void pressKeys(const std::vector<std::string>& combinations);
    // The program's exit status, or none while it still runs after the timeout.
    std::optional<int> waitForExit(Seconds timeout);
    std::string output() const;
    const std::string& root() const { return root_; }

private:
    void startDisplay();
    void readErrors(int fd);
    std::vector<std::string> programEnvironment() const;
    pid_t programProcess() const;

    std::string root_;
    std::string resources_;
    std::vector<std::string> environment_;
    std::vector<std::string> arguments_;
    int display_ = -1;
    pid_t displayPid_ = -1;
    pid_t programPid_ = -1;
    std::optional<int> exitStatus_;
    std::vector<std::thread> readers_;
    mutable std::mutex mutex_;
    std::condition_variable linesChanged_;
    std::vector<std::string> lines_;
};

} // namespace zeb::e2e
