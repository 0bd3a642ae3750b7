#pragma once

#include "core/NotificationCenter.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zeb {

// Replaces the page's print function: printing posts the print notification through the
// page's bridge; the manager then takes the document's markup and prints it.
class PrintManager {
public:
    static PrintManager& shared();
    // The user script that makes window.print post the print notification.
    const std::string& script() const { return script_; }
    void printOrder();
    void showPrintOfferMenu(const std::optional<nlohmann::json>& result);

private:
    PrintManager();
    std::string script_;
    ScopedObservation observation_;
};

} // namespace zeb
