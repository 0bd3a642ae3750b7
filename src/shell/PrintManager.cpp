/*
 * Builds once, on first use, the user script that replaces window.print with a call posting the
 * print notification; the manager is never destroyed.
 */
#include "shell/PrintManager.h"

#include "core/NotificationNames.h"

namespace zeb {

PrintManager& PrintManager::shared() {
    static auto* manager = new PrintManager;
    return *manager;
}

PrintManager::PrintManager()
    : script_(std::string("window.print = function() { _osx.notifications.postNotification('") +
              notification_names::print + "'); }") {}

} // namespace zeb
