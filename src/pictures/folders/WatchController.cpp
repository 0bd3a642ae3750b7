/*
 * Creates the one WatchController on first use and never destroys it.
 */
#include "pictures/folders/WatchController.h"

namespace zeb {

WatchController& WatchController::shared() {
    static auto* controller = new WatchController();
    return *controller;
}

} // namespace zeb
