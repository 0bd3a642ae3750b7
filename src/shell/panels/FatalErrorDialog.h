#pragma once

#include <string>

namespace zeb {

// The dialog that tells the user why the program stops. Shown from the main thread only:
// another thread cannot run GTK, and waits for nothing.
class FatalErrorDialog {
public:
    // Makes fatal errors show this dialog; once the display is open.
    static void install();
    static void show(const std::string& message);
};

} // namespace zeb
