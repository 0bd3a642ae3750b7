#pragma once

#include <memory>
#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace zeb {

class ApplicationInstaller;
class CookieManager;
class SoftwareUpdateDialogs;
class DeviceStorageManager;
class MenuController;
class ProfileInstance;
class Window;
class WindowScreenshot;

// The application: creates the process-wide singletons, builds the main window around the
// editor's web view, and turns every attempt to close or quit into a request to the editor.
class AppDelegate {
public:
    struct Options {
        std::string screenshotPath; // saved once the page reports that it is ready
    };

    explicit AppDelegate(Options options);
    ~AppDelegate();

    // Initialises GTK on the display of the environment; false, with a message on standard
    // error, when there is none to open.
    static bool openDisplay();
    // A second copy started with the same profile shows the running copy's window and ends
    // with status 0 at once.
    int run(int argc, char** argv);
    Window* window() const { return window_.get(); }

private:
    void applicationDidFinishLaunching();
    void setUpLogging();
    void buildWindow();
    void applyBranding();
    void checkSettingsFile();
    void installQuitHandling();
    void saveScreenshotWhenReady();
    void startSoftwareUpdates();

    Options options_;
    // Claimed before anything of the profile is opened.
    std::unique_ptr<ProfileInstance> instance_;
    std::unique_ptr<DeviceStorageManager> storage_;
    std::unique_ptr<CookieManager> cookieManager_;
    GtkApplication* application_ = nullptr;
    std::unique_ptr<Window> window_;
    std::unique_ptr<MenuController> menuController_;
    std::unique_ptr<WindowScreenshot> screenshot_;
    std::unique_ptr<SoftwareUpdateDialogs> updateWindows_;
    std::unique_ptr<ApplicationInstaller> updateInstaller_;
};

} // namespace zeb
