/*
 * Drives the desktop application's start-up. The constructor claims the profile and, only in the
 * primary copy, opens settings storage and the cookie manager. `run` either hands over to an
 * already running copy or starts the GTK application, whose "activate" signal calls
 * `applicationDidFinishLaunching`. That method builds the window, web view, menu, quit handling
 * and update manager in a fixed order, and on later activations only presents the existing window.
 * The window's close button, Ctrl+Q, SIGINT and SIGTERM all go through CloseManager, which ends
 * the program through the terminate function that `run` installs.
 */
#include "shell/app/AppDelegate.h"

#include "core/AppDirectories.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/ProcessDescriptors.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/ProfileInstance.h"
#include "core/files/TemporaryLeftovers.h"
#include "server/RequestProxy.h"
#include "shell/webview/AutomationHost.h"
#include "shell/app/CloseManager.h"
#include "shell/app/ColorText.h"
#include "shell/app/TitleBarStyle.h"
#include "shell/webview/CookieManager.h"
#include "shell/panels/DesktopApplicationInstaller.h"
#include "shell/panels/FatalErrorDialog.h"
#include "shell/panels/DesktopOpenPanel.h"
#include "shell/panels/DesktopProjectPanels.h"
#include "shell/app/PictureServices.h"
#include "shell/menu/MenuController.h"
#include "shell/webview/PageFirstKeys.h"
#include "shell/panels/SoftwareUpdateWindows.h"
#include "shell/webprocess/ValueInjecter.h"
#include "shell/webprocess/WebCommPlatformHandler.h"
#include "shell/webview/WebviewManager.h"
#include "shell/objects/WebviewWebObject.h"
#include "shell/app/WindowScreenshot.h"
#include "shell/app/Window.h"
#include "projects/ProjectManager.h"
#include "transfer/FileWebObject.h"
#include "updates/IncrementalUpdateManager.h"
#include "updates/InstallationKind.h"
#include "updates/ReachabilityCompat.h"
#include "updates/SoftwareUpdateManager.h"
#include "updates/UpdatePublicKey.h"

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace zeb {
namespace {

constexpr int kDefaultWidth = 1380;
// The widget name that the branding CSS uses to select the header bar.
constexpr const char* kTitleBarName = "zeb-title-bar";
constexpr int kDefaultHeight = 860;
// How long a termination signal waits for the editor to save and quit.
constexpr double kSignalGraceSeconds = 5;

// Any missing resource, parse failure, non-object along the path meta → osx-title-bar-color, or
// non-string value at its end gives no color.
std::optional<std::string> brandingTitleBarColor() {
    auto text = Bundle::main().readResource("branding", "json", "sync");
    if (!text) {
        return std::nullopt;
    }
    // With exceptions turned off, invalid JSON yields a discarded value, and the `is_object` check
    // below rejects it.
    auto branding = nlohmann::json::parse(*text, nullptr, false);
    const nlohmann::json* node = &branding;
    for (const char* key : {"meta", "osx-title-bar-color"}) {
        if (!node->is_object() || !node->contains(key)) {
            return std::nullopt;
        }
        node = &(*node)[key];
    }
    return node->is_string() ? std::optional<std::string>(node->get<std::string>()) : std::nullopt;
}

gboolean windowShouldClose(GtkWidget*, GdkEvent*, gpointer) {
    CloseManager::shared().closeRequest();
    // Returning TRUE keeps GTK from destroying the window; it closes only through the close
    // handlers or CloseManager's terminate.
    return TRUE;
}

gboolean windowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer headerBar) {
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
        bool fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
        // No minimizing from full screen; the other title-bar buttons stay.
        gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(headerBar), fullscreen ? "menu:maximize,close" : nullptr);
    }
    // FALSE lets further handlers see the state change as well.
    return FALSE;
}

// The start script carries the connection type and the installed time stamp, so both sources
// must be ready before the web view is built.
void connectLiveValues(ValueInjecter& values) {
    // The connection type is read anew on each call, not captured once.
    values.setConnectionTypeSource([]() -> std::optional<std::string> {
        return ReachabilityCompat::shared().connectionType();
    });
    // Checks the program's version and publishes the installed time stamp.
    IncrementalUpdateManager::shared();
}

} // namespace

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options)), instance_(std::make_unique<ProfileInstance>(AppDirectories::config())) {
    // A copy that is not primary leaves `storage_` and `cookieManager_` empty, and `run` returns
    // before anything uses them.
    if (!instance_->isPrimary()) {
        return;
    }
    storage_ = std::make_unique<DeviceStorageManager>(AppDirectories::settingsFile());
    cookieManager_ = std::make_unique<CookieManager>();
}

AppDelegate::~AppDelegate() {
    // Null when `run` returned early for a second copy.
    if (application_) {
        g_object_unref(application_);
    }
}

bool AppDelegate::openDisplay() {
    if (gtk_init_check(nullptr, nullptr)) {
        // The fatal error dialog is installed only once GTK is initialised.
        FatalErrorDialog::install();
        return true;
    }
    // The Wayland display name is preferred for the message; X11's is used only when it is unset.
    const char* display = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY");
    std::fprintf(stderr, "zeb-desktop: cannot open the display %s\n", display ? display : "(none is set)");
    return false;
}

int AppDelegate::run(int argc, char** argv) {
    if (!instance_->isPrimary()) {
        bool shown = instance_->activatePrimary();
        std::fprintf(stderr, "zeb-desktop: already running with this profile%s\n",
                     shown ? "; its window was brought to the front" : "");
        return 0;
    }
    // When a later copy starts, this copy presents its window, but only once that window exists.
    instance_->listenForLaterCopies([this] {
        if (window_) {
            gtk_window_present(GTK_WINDOW(window_->widget()));
        }
    });
    auto identifier = Bundle::main().bundleIdentifier();
    // An identifier that GLib rejects as an application id is replaced by none. NON_UNIQUE leaves
    // single-instance handling to the profile instance above.
    application_ = gtk_application_new(g_application_id_is_valid(identifier.c_str()) ? identifier.c_str() : nullptr,
                                       G_APPLICATION_NON_UNIQUE);
    g_signal_connect_swapped(application_, "activate", G_CALLBACK(+[](AppDelegate* self) {
                                 self->applicationDidFinishLaunching();
                             }),
                             this);
    // Quitting the GApplication makes `g_application_run` return, which ends `run`.
    CloseManager::shared().setTerminate([this] { g_application_quit(G_APPLICATION(application_)); });
    return g_application_run(G_APPLICATION(application_), argc, argv);
}

void AppDelegate::applicationDidFinishLaunching() {
    // GApplication may emit "activate" again; a repeat activation only raises the window.
    if (window_) {
        gtk_window_present(GTK_WINDOW(window_->widget()));
        return;
    }
    setUpLogging();
    // This copy holds the profile and no transfer has started: what is there is left over.
    TemporaryLeftovers::remove(AppDirectories::temporary());
    RequestProxy::setWebsiteDataCleaner(&WebCommPlatformHandler::shared());
    FileWebObject::setOpenPanel(std::make_shared<DesktopOpenPanel>());
    PictureServices::shared().projects().setPanels(std::make_shared<DesktopProjectPanels>());
    if (AutomationHost::enabled()) {
        // The lambda looks up the web view each time automation asks for it, instead of holding
        // one from now.
        AutomationHost::allow(CookieManager::shared().webViewProcessPool(),
                              Bundle::main().infoString("CFBundleShortVersionString"),
                              [] { return WebviewManager::shared()->webview(); });
    }
    buildWindow();
    auto manager = WebviewManager::shared();
    // Connected before the start page loads, so the start script finds both values.
    connectLiveValues(manager->valueInjecter());
    gtk_container_add(GTK_CONTAINER(window_->contentContainer()), GTK_WIDGET(manager->webview()));
    manager->loadStartPage();
    applyBranding();
    // Builds the menu bar once the page reports that it is ready.
    menuController_ = std::make_unique<MenuController>(manager, *window_);
    installQuitHandling();
    gtk_widget_show_all(window_->widget());
    startSoftwareUpdates();
    checkSettingsFile();
    // Delayed by one second on the main queue.
    MainQueue::asyncAfter(1.0, [] { WebviewWebObject::openStartupPage(); });
    ReachabilityCompat::shared().startListening();
    saveScreenshotWhenReady();
}

void AppDelegate::startSoftwareUpdates() {
    updateWindows_ = std::make_unique<SoftwareUpdateWindows>();
    updateInstaller_ = std::make_unique<DesktopApplicationInstaller>();
    // The same facts decide both the installation kind and the AppImage path given below.
    auto facts = InstallationKind::currentFacts();
    auto workFolder = AppDirectories::temporary() + "/software-update";
    // Mode 0700 lets only this user read the update work folder.
    AppDirectories::createDirectory(workFolder, 0700);
    auto manager = std::make_shared<SoftwareUpdateManager>(SoftwareUpdateManager::Dependencies{
        DeviceStorageManager::shared(), Bundle::main(), *updateWindows_, *updateInstaller_,
        InstallationKind::detect(facts), facts.appImage, UpdatePublicKey::compiledIn(), workFolder,
        [] { return static_cast<std::int64_t>(g_get_real_time() / G_USEC_PER_SEC); }});
    SoftwareUpdateManager::setShared(manager);
    manager->setup();
}

void AppDelegate::setUpLogging() {
    Log::setup(AppDirectories::logs());
    // Before the first web process starts: the log file is opened without close-on-exec, and
    // the local server takes as many connections as the limit allows.
    ProcessDescriptors::closeAllOnExec();
    ProcessDescriptors::raiseLimit();
}

void AppDelegate::buildWindow() {
    window_ = std::make_unique<Window>(application_);
    GtkWidget* window = window_->widget();
    gtk_window_set_role(GTK_WINDOW(window), "main");
    gtk_window_set_default_size(GTK_WINDOW(window), kDefaultWidth, kDefaultHeight);
    const auto& bundle = Bundle::main();
    auto title = bundle.infoString("CFBundleDisplayName");
    // The display name is used when set; otherwise the plain bundle name is used.
    if (title.empty()) {
        title = bundle.infoString("CFBundleName");
    }
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    g_signal_connect(window, "delete-event", G_CALLBACK(windowShouldClose), nullptr);
    // The header bar is passed as user data so that the full-screen handler can change its
    // buttons.
    g_signal_connect(window, "window-state-event", G_CALLBACK(windowStateChanged), window_->headerBar());
    // Key presses reach the editor before the menu's shortcuts.
    PageFirstKeys::attach(window);
}

// The rule reaches the bar's title, subtitle and buttons only from the screen: a provider on
// the bar's own style context styles the bar alone.
void AppDelegate::applyBranding() {
    auto colorText = brandingTitleBarColor();
    if (!colorText) {
        return;
    }
    GtkWidget* bar = window_->headerBar();
    gtk_widget_set_name(bar, kTitleBarName);
    auto css = TitleBarStyle::css(ColorText::parse(*colorText), kTitleBarName);
    GtkCssProvider* provider = gtk_css_provider_new();
    // Without an error out-parameter, CSS that fails to parse is not reported here.
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(bar), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so dropping this one leaves the rule in
    // force.
    g_object_unref(provider);
}

void AppDelegate::checkSettingsFile() {
    if (Bundle::main().bundleIdentifier().empty()) {
        return;
    }
    if (!std::filesystem::exists(AppDirectories::settingsFile())) {
        // The warning's dismissal ends the application through CloseManager.
        CloseManager::shared().showFatalWarning(Bundle::main().localizedString("platform.alert.brokenSettings"));
    }
}

void AppDelegate::installQuitHandling() {
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {
                         CloseManager::shared().requestTermination();
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(quit));
    // The action map keeps its own reference to the action.
    g_object_unref(quit);
    // GTK requires this list to be null-terminated.
    const char* accelerators[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(application_, "app.quit", accelerators);
    // A termination signal asks the editor first, but it must end the program: the editor
    // gets a few seconds to save.
    for (int signalNumber : {SIGINT, SIGTERM}) {
        g_unix_signal_add(signalNumber, +[](gpointer) -> gboolean {
            CloseManager::shared().requestTermination(kSignalGraceSeconds);
            // G_SOURCE_CONTINUE keeps the handler for repeated signals; each repeat asks the
            // editor again and schedules another grace timer.
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }
}

void AppDelegate::saveScreenshotWhenReady() {
    // No screenshot is taken without a path.
    if (!options_.screenshotPath.empty()) {
        screenshot_ = std::make_unique<WindowScreenshot>(window_->widget(), WebviewManager::shared()->webview(),
                                                         options_.screenshotPath);
    }
}

} // namespace zeb
