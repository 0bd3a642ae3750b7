/*
 * Builds the list of web objects the bridge exposes to the page, wiring them to the shared picture
 * services. Before building the list, it points the host's dropped-folder source at the platform
 * picture library's file system, so folders dropped on the webview reach the same library the
 * picture object is given.
 */
#include "shell/objects/WebObjectRegistry.h"

#include "pictures/ImageLibrary.h"
#include "pictures/PictureWebObject.h"
#include "projects/ProjectWebObject.h"
#include "shell/panels/DesktopOpenPanel.h"
#include "shell/objects/GeneralWebObject.h"
#include "shell/app/PictureServices.h"
#include "shell/webview/WebviewManager.h"
#include "shell/objects/NotificationsWebObject.h"
#include "shell/objects/OrientationWebObject.h"
#include "shell/objects/WebviewWebObject.h"
#include "text/TextWebObject.h"
#include "transfer/FileWebObject.h"
#include "updates/UpdateWebObject.h"

#include <gtk/gtk.h>

namespace zeb {
namespace {

// The scale factor of the main screen; 1 without one.
double mainScreenScaleFactor() {
    // Prefers the primary monitor. Without one it takes the first listed monitor, and with no
    // display or no monitors it answers 1.0.
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    return monitor ? gdk_monitor_get_scale_factor(monitor) : 1.0;
}

} // namespace

std::vector<std::shared_ptr<WebObject>> WebObjectRegistry::makeWebObjects(WebviewManager& host) {
    auto& services = PictureServices::shared();
    const auto& pictures = services.library();
    host.setDroppedFolderSource(pictures->platformLibrary()->fileSystemSource());
    // The text object receives the scale-factor function itself, not a value read now.
    return {
        std::make_shared<GeneralWebObject>(),
        std::make_shared<FileWebObject>(),
        std::make_shared<TextWebObject>(mainScreenScaleFactor),
        std::make_shared<WebviewWebObject>(),
        std::make_shared<NotificationsWebObject>(),
        std::make_shared<UpdateWebObject>(),
        std::make_shared<OrientationWebObject>(),
        std::make_shared<ProjectWebObject>(services.projects()),
        std::make_shared<PictureWebObject>(pictures, std::make_shared<DesktopOpenPanel>()),
    };
}

} // namespace zeb
