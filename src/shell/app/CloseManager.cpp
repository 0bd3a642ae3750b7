/*
 * Holds the process-wide close state: handlers registered by id, the `reallyClose_` flag and the
 * terminate function. A close request runs every handler, or terminates at once when none is
 * registered. Once `reallyClose_` is set, `requestTermination` terminates directly. `terminateNow`
 * sets the flag before calling terminate, so any later request also ends the program.
 */
#include "shell/app/CloseManager.h"

#include "core/Bundle.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "shell/panels/Dialogs.h"

#include <vector>

namespace zeb {

CloseManager& CloseManager::shared() {
    // The manager is never destroyed, so the `this` captured by timers and dialogs stays valid.
    static auto* manager = new CloseManager;
    return *manager;
}

void CloseManager::closeRequest() {
    if (closeHandlers_.empty()) {
        ZLOG_INFO("No close handler is registered; closing");
        terminateNow();
        return;
    }
    // A handler may add or remove handlers; run the ones registered now.
    std::vector<Handler> handlers;
    // The copies run in ascending id order, as the map keeps them.
    for (const auto& [id, handler] : closeHandlers_) {
        handlers.push_back(handler);
    }
    for (const auto& handler : handlers) {
        handler();
    }
}

void CloseManager::requestTermination() {
    if (reallyClose_) {
        terminateNow();
        return;
    }
    closeRequest();
}

void CloseManager::requestTermination(double graceSeconds) {
    requestTermination();
    // The timer is scheduled whether or not the editor answers; if it fires, it terminates
    // regardless of the handlers.
    MainQueue::asyncAfter(graceSeconds, [this, graceSeconds] {
        ZLOG_WARNING("The editor did not quit within {} seconds; quitting", graceSeconds);
        terminateNow();
    });
}

void CloseManager::terminateNow() {
    setReallyClose();
    if (terminate_) {
        terminate_();
    }
}

void CloseManager::showFatalWarning(const std::string& message) {
    const auto& bundle = Bundle::main();
    bool shown = Dialogs::showWarningOnKeyWindow(
        bundle.localizedString("platform.alert.warning"), message,
        bundle.localizedString("platform.alert.button"), [this] {
            // Setting the flag first makes `requestTermination` terminate at once instead of
            // asking the editor.
            setReallyClose();
            requestTermination();
        });
    (void)shown;
}

} // namespace zeb
