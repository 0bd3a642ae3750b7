/*
 * Drives end-to-end runs of the desktop program. The constructor copies the resources into a
 * temporary folder with the chosen fixture as the web app's page. start() launches an Xvfb display
 * if none runs yet, then the program under dbus-run-session, and a reader thread collects the
 * program's standard error as lines that the wait functions search. The window helpers each open a
 * short X connection, find a window by its WM_WINDOW_ROLE, and query it or send it input through
 * XTest. The destructor kills both process groups, joins the readers and deletes the folder.
 */
#include "E2eSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
        // A group of its own lets stop() kill the program together with everything it started,
        // such as the wrapper's children and web processes.
        setpgid(0, 0);
        for (const auto& assignment : extraEnvironment) {
            // putenv keeps the pointer it is given, so each assignment is duplicated and stays
            // alive until exec; this happens only in the child.
            putenv(strdup(assignment.c_str()));
        }
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        // Without an error descriptor, standard error is discarded like standard output.
        dup2(errorFd >= 0 ? errorFd : devnull, STDERR_FILENO);
        // Closes inherited descriptors 3 to 1023 so the child holds no stray pipe ends; a held
        // write end would keep readErrors from ever seeing end of file. keepOpenFd survives, which
        // Xvfb needs for -displayfd.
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
        // Reached only if execvp fails; 127 is the usual status for a command that cannot be run.
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid > 0) {
        // A negative pid signals the whole group made by setpgid; waitpid then reaps the leader so
        // it does not remain a zombie.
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
    // The static's initializer installs the handler once, on the first open; the previous handler
    // is never restored.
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
    // Reads at most 256 32-bit units (1024 bytes) of the property; a window without a role leaves
    // data null and the role empty.
    if (XGetWindowProperty(display, window, roleAtom, 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        role.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return role;
}

// Depth-first, starting with parent itself; gives the first match in tree order, or 0 if none.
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
    // The program runs from this copy, so tests can change pages and resources without touching
    // ZEB_RESOURCES.
    fs::copy(ZEB_RESOURCES, resources_, fs::copy_options::recursive);
    // The fixture replaces the web app's start page in the copy.
    fs::copy_file(fs::path(ZEB_E2E_FIXTURES) / fixturePage, fs::path(resources_) / "sync/webapp/index.html",
                  fs::copy_options::overwrite_existing);
}

E2eSession::~E2eSession() {
    // Killing the program's group closes the last write ends of its error pipe, so readErrors sees
    // end of file and the joins below can finish.
    stop(programPid_);
    stop(displayPid_);
    for (auto& reader : readers_) {
        reader.join();
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void E2eSession::startDisplay() {
    // Xvfb writes its display number into this pipe because of -displayfd.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Without -noreset the server starts over whenever its last client leaves, and refuses
    // connections meanwhile: a window check before the program connects would make the
    // program's own connection fail.
    displayPid_ = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                         "tcp", "-noreset"},
                        {}, -1, pipeFds[1]);
    // The parent's write end is closed so that read gives 0 if Xvfb exits without writing, instead
    // of blocking forever.
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    // One byte at a time up to the newline; "1\n" gives display 1.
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
    // The search resumes after the inserted text, so text that itself contains the placeholder is
    // not replaced again and the loop ends.
    for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at + text.size())) {
        page.replace(at, placeholder.size(), text);
    }
    // Written back whole; read and write errors are ignored, and a failed read leaves an empty
    // page.
    g_file_set_contents(path.c_str(), page.c_str(), static_cast<gssize>(page.size()), nullptr);
}

void E2eSession::addResource(const std::string& relativePath, const std::string& contents) {
    auto path = fs::path(resources_) / relativePath;
    // Missing folders are created, so a path such as "sync/modalWebView/index.html" works in the
    // fresh copy.
    fs::create_directories(path.parent_path());
    g_file_set_contents(path.c_str(), contents.c_str(), static_cast<gssize>(contents.size()), nullptr);
}

void E2eSession::addArguments(const std::vector<std::string>& arguments) {
    // Used at the next start(), after "--resources" and its folder.
    arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
}

void E2eSession::setEnvironment(const std::string& name, const std::string& value) {
    // Takes effect at the next start() or runAnotherCopy(); entries are applied after the defaults
    // in order, so a later one with the same name wins.
    environment_.push_back(name + "=" + value);
}

std::vector<std::string> E2eSession::programEnvironment() const {
    // Every XDG folder lies inside the session's temporary root, so the program's settings, data
    // and caches start empty and are deleted with the session.
    std::vector<std::string> environment{
        "DISPLAY=:" + std::to_string(display_), "ZEB_LOG_LEVEL=info", "NO_AT_BRIDGE=1",
        "XDG_CONFIG_HOME=" + root_ + "/config", "XDG_DATA_HOME=" + root_ + "/data",
        "XDG_CACHE_HOME=" + root_ + "/cache", "XDG_STATE_HOME=" + root_ + "/state",
    };
    environment.insert(environment.end(), environment_.begin(), environment_.end());
    return environment;
}

void E2eSession::start() {
    // The display is started once and reused by later starts.
    if (display_ < 0) {
        startDisplay();
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Clears the previous run's status so waitForExit waits for this run.
    exitStatus_.reset();
    // programPid_ is the dbus-run-session wrapper, not the program itself; programProcess() finds
    // the program among its children.
    std::vector<std::string> command{"dbus-run-session", "--", ZEB_PROGRAM, "--resources", resources_};
    command.insert(command.end(), arguments_.begin(), arguments_.end());
    programPid_ = spawn(command, programEnvironment(), pipeFds[1], -1);
    close(pipeFds[1]);
    // The reader owns the read end and closes it at end of file.
    readers_.emplace_back([this, fd = pipeFds[0]] { readErrors(fd); });
}

std::pair<std::optional<int>, std::string> E2eSession::runAnotherCopy(Seconds timeout) {
    auto errors = root_ + "/another-copy.err";
    // The copy's standard error goes to this file and is read back once the copy has exited or
    // been killed.
    int errorFd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The same session bus is not needed: the copies meet through the profile.
    pid_t pid = spawn({ZEB_PROGRAM, "--resources", resources_}, programEnvironment(), errorFd, -1);
    close(errorFd);
    std::optional<int> status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 50 ms; on timeout the copy's group is killed and the status stays empty.
    while (!status && std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!status) {
        stop(pid);
    }
    gchar* contents = nullptr;
    g_file_get_contents(errors.c_str(), &contents, nullptr, nullptr);
    std::string text = contents ? contents : "";
    g_free(contents);
    return {status, text};
}

namespace {

// The processes whose parent is `parent`, with their command names.
std::vector<std::pair<pid_t, std::string>> childrenOf(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> children;
    std::error_code error;
    // increment(error) avoids exceptions if listing /proc fails midway; an error ends the scan
    // with what was found so far.
    for (fs::directory_iterator entries("/proc", error), end; !error && entries != end; entries.increment(error)) {
        const auto& entry = *entries;
        gchar* contents = nullptr;
        // Entries that are not processes, or processes that have just exited, have no readable
        // stat and are skipped.
        if (!g_file_get_contents((entry.path() / "stat").c_str(), &contents, nullptr, nullptr)) {
            continue;
        }
        std::string stat = contents;
        g_free(contents);
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        auto open = stat.find('(');
        auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        pid_t parentPid = 0;
        char state = 0;
        // After ")" come the state letter and the parent pid; "1234 (zeb-desktop) S 1200 ..."
        // gives parent 1200, and stoi reads pid 1234 from the leading digits.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parentPid) == 2 && parentPid == parent) {
            children.emplace_back(std::stoi(stat), stat.substr(open + 1, close - open - 1));
        }
    }
    return children;
}

} // namespace

pid_t E2eSession::programProcess() const {
    // The program is a direct child of the wrapper, found by its command name; -1 if it is not
    // running yet or any more.
    for (const auto& [pid, name] : childrenOf(programPid_)) {
        if (name == "zeb-desktop") {
            return pid;
        }
    }
    return -1;
}

bool E2eSession::signalProgram(int signalNumber) {
    pid_t program = programProcess();
    return program > 0 && kill(program, signalNumber) == 0;
}

bool E2eSession::killWebProcesses() {
    bool killed = false;
    for (const auto& [pid, name] : childrenOf(programProcess())) {
        // The kernel keeps at most 15 characters of a command name, so "WebKitWebProcess" appears
        // as "WebKitWebProces".
        if (name.rfind("WebKitWebProces", 0) == 0) {
            // Each web process is tried; the result stays true once any kill succeeded.
            killed = kill(pid, SIGKILL) == 0 || killed;
        }
    }
    return killed;
}

void E2eSession::forgetOutput() {
    // Later waits then match only output produced from now on.
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void E2eSession::readErrors(int fd) {
    std::string pending;
    char buffer[4096];
    ssize_t count = 0;
    // Text without a final newline stays pending and is dropped at end of file.
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<size_t>(count));
        size_t end = 0;
        std::lock_guard lock(mutex_);
        while ((end = pending.find('\n')) != std::string::npos) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        // Waiters wake after each chunk, even one that held no complete line.
        linesChanged_.notify_all();
    }
    close(fd);
}

std::optional<std::string> E2eSession::waitForLine(const std::function<bool(const std::string&)>& matches,
                                                   Seconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // Each check searches every line collected so far, so a line logged before the wait still
    // matches; gives nullopt if nothing matched before the timeout.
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
            // Parsing without exceptions lets malformed JSON simply not match.
            auto report = nlohmann::json::parse(text.substr(at + marker.size()), nullptr, false);
            return report.is_object() && report.value("name", "") == name;
        },
        timeout);
    if (!line) {
        return std::nullopt;
    }
    // Parsed again, now throwing, which cannot fail since the same text matched above; only the
    // report's "data" member is returned.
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
        // WM_DELETE_WINDOW under WM_PROTOCOLS is the close request a window would get from its
        // title bar.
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
    // Viewable means mapped, with every ancestor mapped as well.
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
    // The rectangle is in window coordinates; if it reaches outside the window, XGetImage gives no
    // image and the result is empty.
    XImage* image = window ? XGetImage(display, window, rectangle.x, rectangle.y, static_cast<unsigned>(rectangle.width),
                                       static_cast<unsigned>(rectangle.height), AllPlanes, ZPixmap)
                           : nullptr;
    if (image) {
        for (int y = 0; y < rectangle.height; ++y) {
            for (int x = 0; x < rectangle.width; ++x) {
                // Masked to the low 24 bits, so 0xff336699 becomes 0x336699.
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
        // True as soon as the state matches, even on the first check; each check opens a new
        // connection, 50 ms apart.
        if (isWindowShown(role) == shown) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool E2eSession::focusWindow(const std::string& role) {
    Display* display = openDisplay(display_);
    if (!display) {
        return false;
    }
    Window window = findWindowWithRole(display, DefaultRootWindow(display), role);
    if (window) {
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

bool E2eSession::clickWindow(const std::string& role) {
    Display* display = openDisplay(display_);
    if (!display) {
        return false;
    }
    Window window = findWindowWithRole(display, DefaultRootWindow(display), role);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    bool found = window && XGetWindowAttributes(display, window, &attributes) &&
                 XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2,
                                       attributes.height / 2, &x, &y, &child);
    if (found) {
        // Without a window manager nobody gives the window the keyboard focus.
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        // Screen -1 means the current screen.
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    return found;
}

bool E2eSession::dragPointer(const std::string& fromRole, const std::string& toRole) {
    // Both geometries are read over their own connections before this one opens.
    auto from = windowGeometry(fromRole);
    auto to = windowGeometry(toRole);
    Display* display = openDisplay(display_);
    if (!display || !from || !to) {
        if (display) {
            XCloseDisplay(display);
        }
        return false;
    }
    auto moveTo = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    // Both ends are window centres; a source at 0,0 of 100x100 starts at 50,50.
    int startX = from->x + from->width / 2, startY = from->y + from->height / 2;
    int endX = to->x + to->width / 2, endY = to->y + to->height / 2;
    moveTo(startX, startY);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    constexpr int steps = 30;
    for (int step = 1; step <= steps; ++step) {
        // 30 steps of at least 30 ms, so the drag lasts about a second; with integer division the
        // last step lands exactly on the end point.
        moveTo(startX + (endX - startX) * step / steps, startY + (endY - startY) * step / steps);
    }
    // Wiggles over the target, so that it has the drag's data before the drop.
    for (int wiggle = 0; wiggle < 20; ++wiggle) {
        // Alternates between endX and endX + 1.
        moveTo(endX + wiggle % 2, endY);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

void E2eSession::pressKeys(const std::vector<std::string>& combinations) {
    Display* display = openDisplay(display_);
    if (!display) {
        return;
    }
    // These names map to left-hand modifier keysyms; any other part goes to XStringToKeysym as it
    // stands.
    const std::pair<const char*, const char*> modifiers[] = {
        {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
    for (const auto& combination : combinations) {
        std::vector<KeyCode> keys;
        size_t start = 0;
        // Splits on '+', searching from one past the part's start, so "ctrl+shift+t" gives "ctrl",
        // "shift", "t" and "ctrl++" gives "ctrl" and "+".
        while (start <= combination.size()) {
            auto end = combination.find('+', start + 1);
            auto part = combination.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const char* keysym = part.c_str();
            for (const auto& [name, modifier] : modifiers) {
                keysym = part == name ? modifier : keysym;
            }
            keys.push_back(XKeysymToKeycode(display, XStringToKeysym(keysym)));
            start = end == std::string::npos ? combination.size() + 1 : end + 1;
        }
        // Pressed in order and released in reverse, so modifiers stay down around the last key.
        for (KeyCode key : keys) {
            XTestFakeKeyEvent(display, key, True, CurrentTime);
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            XTestFakeKeyEvent(display, *key, False, CurrentTime);
        }
        XFlush(display);
        // Each combination is handled before the next one arrives, as with a typing user.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    XCloseDisplay(display);
}

std::optional<int> E2eSession::waitForExit(Seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitStatus_ && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Once reaped, programPid_ is cleared so the destructor's stop() does not signal a reaped
        // pid; later calls return the stored status at once.
        if (waitpid(programPid_, &status, WNOHANG) == programPid_) {
            // A program killed by SIGKILL (9) gives 137.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            programPid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return exitStatus_;
}

std::string E2eSession::output() const {
    // Locked because the reader thread appends to lines_ meanwhile.
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& line : lines_) {
        text += line + "\n";
    }
    return text;
}

} // namespace zeb::e2e
