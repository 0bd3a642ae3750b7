/*
 * Replaces the page's window.print with a script that posts the print notification through the
 * bridge. The manager observes that notification, reads the main view's document markup and passes
 * it to the shared print handler.
 */
#include "shell/webview/PrintManager.h"

#include "core/Log.h"
#include "core/NotificationNames.h"
#include "shell/webview/PrintHandler.h"
#include "shell/webview/WebviewManager.h"

namespace zeb {

PrintManager& PrintManager::shared() {
    static auto* manager = new PrintManager;
    return *manager;
}

// The script is built once. The observer runs on the posting thread and captures this; the manager
// is allocated once and never deleted.
PrintManager::PrintManager()
    : script_(std::string("window.print = function() { _osx.notifications.postNotification('") +
              notification_names::print + "'); }") {
    auto& center = NotificationCenter::defaultCenter();
    observation_ = ScopedObservation(center, center.addObserver(notification_names::print,
                                                                NotificationCenter::Delivery::postingThread,
                                                                [this](const Notification&) { printOrder(); }));
}

void PrintManager::printOrder() {
    ZLOG_DEBUG("test - printOffer (in controller)");
    WebviewManager* host = PrintHandler::shared().webViewController();
    // Nothing is printed until a web view manager has registered itself with the print handler,
    // which happens when its view is created.
    if (!host) {
        return;
    }
    host->evaluateScript("document.documentElement.innerHTML",
                         [this](std::optional<nlohmann::json> result) { showPrintOfferMenu(result); });
}

void PrintManager::showPrintOfferMenu(const std::optional<nlohmann::json>& result) {
    // Any result that is not a string, including a missing result, is logged and ignored.
    if (!result || !result->is_string()) {
        ZLOG_ERROR("Could not get document html: {}", result ? result->dump() : "nil");
        return;
    }
    PrintHandler::shared().print(result->get<std::string>());
}

} // namespace zeb
