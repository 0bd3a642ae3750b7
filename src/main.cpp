/*
 * Starts the desktop program. It reads the command line, then finds and checks the application
 * bundle and sets the development and automation switches. It opens the display and runs the
 * application delegate on the thread that becomes the main queue's. When the delegate returns and
 * a replacement program is waiting, the process becomes that program through execv.
 */
#include "core/Bundle.h"
#include "core/DevelopmentMode.h"
#include "core/queues/MainQueue.h"
#include "core/StandardOptions.h"
#include "shell/app/AppDelegate.h"
#include "shell/webview/AutomationHost.h"
#include "shell/panels/DesktopApplicationInstaller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Given to StandardOptions for its answers and refusals.
constexpr const char* usage =
    "usage: zeb-desktop [--resources DIR] [--webapp DIR] [--inspect] [--screenshot FILE.png] [--automation] [--help]\n"
    "                   [--version]\n"
    "Zeb Photo Editor: the desktop program of the photo-project editor. It shows the editor's\n"
    "pages and gives them your pictures, fonts, text rendering and project files.\n"
    "  --resources DIR        start with the application bundle in DIR\n"
    "  --webapp DIR           development: serve the editor from the working folder DIR (start page\n"
    "                         DIR/index.html, and first in line on the data route); reload on changes\n"
    "  --inspect              turn the web inspector on (right-click, Inspect Element)\n"
    "  --screenshot FILE.png  save a picture of the main window once the page is ready (or has loaded\n"
    "                         and stayed silent a few seconds)\n"
    "  --automation           let a WebDriver session (WebKitWebDriver) drive the page; off by default";

// The program's name, version and build from the bundle's Info values.
std::string versionText(const zeb::Bundle& bundle) {
    // An empty bundle name falls back to the program's name; the two version values are used as
    // they are, even when empty.
    auto name = bundle.infoString("CFBundleName");
    return (name.empty() ? "zeb-desktop" : name) + " " + bundle.infoString("CFBundleShortVersionString") +
           " (build " + bundle.infoString("CFBundleVersion") + ")";
}

// Next to the program in the build folder (staged there by the build), else where the
// install layout puts it.
std::string defaultResources(const char* program) {
    std::error_code error;
    // The running program's real path, read through /proc; argv[0] is used when that link cannot
    // be read.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        executable = program;
    }
    for (const auto& candidate : {executable.parent_path() / "resources",
                                  executable.parent_path() / "../share/zeb-desktop/resources"}) {
        // A candidate counts only when it holds info.json, the same file main checks for.
        if (std::filesystem::exists(candidate / "info.json")) {
            return std::filesystem::canonical(candidate).string();
        }
    }
    // When nothing is found, the install path is answered anyway, so the error printed by main
    // names where the bundle was expected.
    return (executable.parent_path() / "../share/zeb-desktop/resources").lexically_normal().string();
}

// Development mode: the editor's files come from the author's working folder.
bool useWorkingFolder(const std::string& folder) {
    std::error_code error;
    // canonical fails for a path that does not exist, which is then reported as no folder.
    auto absolute = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(absolute)) {
        std::fprintf(stderr, "zeb-desktop: --webapp %s is no folder\n", folder.c_str());
        return false;
    }
    if (!std::filesystem::exists(absolute / "index.html")) {
        std::fprintf(stderr, "zeb-desktop: warning: %s has no index.html, the start page\n", absolute.c_str());
    }
    zeb::DevelopmentMode::setWebappFolder(absolute.string());
    return true;
}

// The DMA-BUF renderer gives blank windows on X11 with the proprietary NVIDIA driver.
void avoidBlankWindowsOnNvidia() {
    // Leaves an explicit choice alone, and acts only under X11: DISPLAY is set and no Wayland
    // display is.
    if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") || !std::getenv("DISPLAY") ||
        std::getenv("WAYLAND_DISPLAY")) {
        return;
    }
    if (std::filesystem::exists("/proc/driver/nvidia/version")) {
        // The last argument, 0, keeps any value already set.
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string resources;
    std::string webapp;
    bool wantsVersion = false;
    zeb::AppDelegate::Options options;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but has nothing after it fails its test here and falls
        // through to the standard options.
        if (std::strcmp(argv[i], "--resources") == 0 && i + 1 < argc) {
            resources = argv[++i];
        } else if (std::strcmp(argv[i], "--webapp") == 0 && i + 1 < argc) {
            webapp = argv[++i];
        } else if (std::strcmp(argv[i], "--inspect") == 0) {
            zeb::DevelopmentMode::setInspectorEnabled(true);
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            options.screenshotPath = argv[++i];
        } else if (std::strcmp(argv[i], "--automation") == 0) {
            zeb::AutomationHost::setEnabled(true);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            wantsVersion = true; // answered once the bundle is known
        } else if (auto status = zeb::StandardOptions::answer(argv[i], usage, "")) {
            return *status;
        } else {
            return zeb::StandardOptions::refuse(usage);
        }
    }
    if (resources.empty()) {
        resources = defaultResources(argv[0]);
    }
    // Checked for a bundle given with --resources as well as for the default one.
    if (!std::filesystem::exists(std::filesystem::path(resources) / "info.json")) {
        std::fprintf(stderr, "zeb-desktop: no application bundle (info.json) in %s\n", resources.c_str());
        return 1;
    }
    if (!webapp.empty() && !useWorkingFolder(webapp)) {
        return 1;
    }
    // The bundle must be set before --version can be answered, because the text comes from its
    // Info values.
    zeb::Bundle::setMain(resources);
    // Without a sound identifier the program would write straight into the XDG roots.
    if (const auto& fault = zeb::Bundle::main().infoFault()) {
        std::fprintf(stderr, "zeb-desktop: %s\n", fault->c_str());
        return 1;
    }
    if (wantsVersion) {
        return *zeb::StandardOptions::answer("--version", usage, versionText(zeb::Bundle::main()));
    }
    // Runs before the display is opened and the delegate is created, so everything started
    // afterwards sees the variable.
    avoidBlankWindowsOnNvidia();
    if (!zeb::AppDelegate::openDisplay()) {
        return 1;
    }
    // Done before the delegate exists, so isMainThread answers true for this thread from the
    // start.
    zeb::MainQueue::adoptCurrentThread();
    zeb::AppDelegate delegate(options);
    // The delegate sees only the program's name, not the options handled here.
    char* programOnly[] = {argv[0], nullptr};
    int status = delegate.run(1, programOnly);
    // A new version put in place of this program (an AppImage) starts once the editor quit.
    if (auto next = zeb::DesktopApplicationInstaller::pendingRestart()) {
        char* nextProgram[] = {next->data(), nullptr};
        // execv returns only on failure; the message is then printed and the editor's own status
        // is answered.
        execv(next->c_str(), nextProgram);
        std::fprintf(stderr, "zeb-desktop: could not start %s\n", next->c_str());
    }
    return status;
}
