// `make run` without a display, in a terminal: Ctrl+C asks the program to quit, the program
// ends cleanly and the virtual display and the session bus end after it.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The processes whose session is `session`.
int processesInSession(pid_t session) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long parent = 0, group = 0, sessionId = 0;
        fields >> state >> parent >> group >> sessionId;
        count += sessionId == session && state != "Z";
    }
    return count;
}

TEST(RunScript, CtrlCQuitsTheProgramAndThenTheVirtualDisplay) {
    gchar* folder = g_dir_make_tmp("zeb-run-XXXXXX", nullptr);
    std::string root = folder;
    g_free(folder);
    const std::string build = fs::path(ZEB_PROGRAM).parent_path().string();
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            setenv(name, (root + "/" + name).c_str(), 1);
        }
        setenv("ZEB_SCREENSHOT", (root + "/shot.png").c_str(), 1);
        execl("/bin/bash", "bash", ZEB_RUN_SCRIPT, build.c_str(), nullptr);
        _exit(127);
    }
    std::string output;
    auto readFor = [&](std::chrono::milliseconds duration, const std::string& until) {
        auto deadline = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < deadline && (until.empty() || output.find(until) == std::string::npos)) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                char buffer[4096];
                ssize_t count = read(terminal, buffer, sizeof buffer);
                if (count <= 0) {
                    break;
                }
                output.append(buffer, static_cast<size_t>(count));
            }
        }
        return output.find(until) != std::string::npos;
    };
    EXPECT_TRUE(readFor(120s, "Screenshot of the main window")) << output;

    ASSERT_EQ(write(terminal, "\x03", 1), 1); // Ctrl+C, as typed
    // Timed by the clock: once the script's side of the terminal closes, reads fail at once and
    // a count of reads would run out in moments.
    int status = 0;
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < giveUp) {
        readFor(50ms, "");
        std::this_thread::sleep_for(10ms);
    }
    if (!ended) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "still running 30 s after Ctrl+C\n" << output;
    }
    EXPECT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // Xvfb, the bus and the program have all ended with the script (reaped within moments on a
    // busy machine).
    for (int waited = 0; waited < 50 && processesInSession(child) > 0; ++waited) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(processesInSession(child), 0);
    close(terminal);
    fs::remove_all(root);
}

} // namespace
