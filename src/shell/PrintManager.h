#pragma once

#include <string>

namespace zeb {

// Replaces the page's print function: printing posts the print notification through the
// page's bridge, and the shell prints the document's markup.
class PrintManager {
public:
    static PrintManager& shared();
    // The user script that makes window.print post the print notification.
    const std::string& script() const { return script_; }

private:
    PrintManager();
    std::string script_;
};

} // namespace zeb
