#include "E2eSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace zeb::e2e {
namespace {

namespace fs = std::filesystem;

// Starts a program in a process group of its own; its standard error goes to `errorFd`.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
            int errorFd, int keepOpenFd) {
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        setpgid(0, 0);
        for (const auto& assignment : extraEnvironment) {
            putenv(strdup(assignment.c_str()));
        }
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(errorFd >= 0 ? errorFd : devnull, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepOpenFd) {
                close(fd);
            }
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Windows come and go while the tree is walked; a request about one that just went away is
// not an error of the test (Xlib's default handler would end the process).
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

Display* openDisplay(int number) {
    static const auto previous = XSetErrorHandler(ignoreXErrors);
    (void)previous;
    return XOpenDisplay((":" + std::to_string(number)).c_str());
}

std::string roleOf(Display* display, Window window) {
    Atom roleAtom = XInternAtom(display, "WM_WINDOW_ROLE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string role;
    if (XGetWindowProperty(display, window, roleAtom, 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        role.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return role;
}

Window findWindowWithRole(Display* display, Window parent, const std::string& role) {
    if (roleOf(display, parent) == role) {
        return parent;
    }
    Window root = 0, ignored = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &ignored, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            found = findWindowWithRole(display, children[i], role);
        }
        if (children) {
            XFree(children);
        }
    }
    return found;
}

} // namespace

E2eSession::E2eSession(const std::string& fixturePage) {
    gchar* folder = g_dir_make_tmp("zeb-e2e-XXXXXX", nullptr);
    root_ = folder;
    g_free(folder);
    resources_ = root_ + "/resources";
    fs::copy(ZEB_RESOURCES, resources_, fs::copy_options::recursive);
    fs::copy_file(fs::path(ZEB_E2E_FIXTURES) / fixturePage, fs::path(resources_) / "sync/webapp/index.html",
                  fs::copy_options::overwrite_existing);
}

E2eSession::~E2eSession() {
    stop(programPid_);
    stop(displayPid_);
    if (reader_.joinable()) {
        reader_.join();
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void E2eSession::startDisplay() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    displayPid_ = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                         "tcp"},
                        {}, -1, pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = std::stoi(number);
}

void E2eSession::replaceInPage(const std::string& placeholder, const std::string& text) {
    auto path = resources_ + "/sync/webapp/index.html";
    gchar* contents = nullptr;
    g_file_get_contents(path.c_str(), &contents, nullptr, nullptr);
    std::string page = contents ? contents : "";
    g_free(contents);
    for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at + text.size())) {
        page.replace(at, placeholder.size(), text);
    }
    g_file_set_contents(path.c_str(), page.c_str(), static_cast<gssize>(page.size()), nullptr);
}

void E2eSession::addResource(const std::string& relativePath, const std::string& contents) {
    auto path = fs::path(resources_) / relativePath;
    fs::create_directories(path.parent_path());
    g_file_set_contents(path.c_str(), contents.c_str(), static_cast<gssize>(contents.size()), nullptr);
}

void E2eSession::setEnvironment(const std::string& name, const std::string& value) {
    environment_.push_back(name + "=" + value);
}

void E2eSession::start() {
    startDisplay();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> environment{
        "DISPLAY=:" + std::to_string(display_), "ZEB_LOG_LEVEL=info", "NO_AT_BRIDGE=1",
        "XDG_CONFIG_HOME=" + root_ + "/config", "XDG_DATA_HOME=" + root_ + "/data",
        "XDG_CACHE_HOME=" + root_ + "/cache", "XDG_STATE_HOME=" + root_ + "/state",
    };
    environment.insert(environment.end(), environment_.begin(), environment_.end());
    programPid_ = spawn({"dbus-run-session", "--", ZEB_PROGRAM, "--resources", resources_}, environment, pipeFds[1], -1);
    close(pipeFds[1]);
    reader_ = std::thread([this, fd = pipeFds[0]] { readErrors(fd); });
}

void E2eSession::readErrors(int fd) {
    std::string pending;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<size_t>(count));
        size_t end = 0;
        std::lock_guard lock(mutex_);
        while ((end = pending.find('\n')) != std::string::npos) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        linesChanged_.notify_all();
    }
    close(fd);
}

std::optional<std::string> E2eSession::waitForLine(const std::function<bool(const std::string&)>& matches,
                                                   Seconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    linesChanged_.wait_for(lock, timeout, [&] {
        for (const auto& line : lines_) {
            if (matches(line)) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<nlohmann::json> E2eSession::waitForReport(const std::string& name, Seconds timeout) {
    const std::string marker = "Log: REPORT ";
    auto line = waitForLine(
        [&](const std::string& text) {
            auto at = text.find(marker);
            if (at == std::string::npos) {
                return false;
            }
            auto report = nlohmann::json::parse(text.substr(at + marker.size()), nullptr, false);
            return report.is_object() && report.value("name", "") == name;
        },
        timeout);
    if (!line) {
        return std::nullopt;
    }
    return nlohmann::json::parse(line->substr(line->find(marker) + marker.size()))["data"];
}

bool E2eSession::closeWindow(const std::string& role) {
    Display* display = openDisplay(display_);
    if (!display) {
        return false;
    }
    Window window = findWindowWithRole(display, DefaultRootWindow(display), role);
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

bool E2eSession::isWindowShown(const std::string& role) {
    Display* display = openDisplay(display_);
    if (!display) {
        return false;
    }
    Window window = findWindowWithRole(display, DefaultRootWindow(display), role);
    XWindowAttributes attributes{};
    bool shown = window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return shown;
}

std::optional<E2eSession::Geometry> E2eSession::windowGeometry(const std::string& role) {
    Display* display = openDisplay(display_);
    if (!display) {
        return std::nullopt;
    }
    std::optional<Geometry> geometry;
    Window window = findWindowWithRole(display, DefaultRootWindow(display), role);
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    if (window && XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        geometry = Geometry{x, y, attributes.width, attributes.height};
    }
    XCloseDisplay(display);
    return geometry;
}

std::vector<std::uint32_t> E2eSession::windowPixels(const std::string& role, const Geometry& rectangle) {
    std::vector<std::uint32_t> pixels;
    Display* display = openDisplay(display_);
    if (!display) {
        return pixels;
    }
    Window window = findWindowWithRole(display, DefaultRootWindow(display), role);
    XImage* image = window ? XGetImage(display, window, rectangle.x, rectangle.y, static_cast<unsigned>(rectangle.width),
                                       static_cast<unsigned>(rectangle.height), AllPlanes, ZPixmap)
                           : nullptr;
    if (image) {
        for (int y = 0; y < rectangle.height; ++y) {
            for (int x = 0; x < rectangle.width; ++x) {
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

bool E2eSession::waitForWindow(const std::string& role, bool shown, Seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (isWindowShown(role) == shown) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::optional<int> E2eSession::waitForExit(Seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitStatus_ && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(programPid_, &status, WNOHANG) == programPid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            programPid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return exitStatus_;
}

std::string E2eSession::output() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& line : lines_) {
        text += line + "\n";
    }
    return text;
}

} // namespace zeb::e2e
