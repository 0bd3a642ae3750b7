#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace zeb {

// The platform's standard alerts and open panels, run modally on the application's windows.
class Dialogs {
public:
    // The application's focused window, or none.
    static GtkWindow* keyWindow();
    static void showAlert(GtkWindow* parent, const std::string& title, const std::string& message);
    static bool showConfirm(GtkWindow* parent, const std::string& title, const std::string& message);
    // A warning attached to the key window; `dismissed` runs when it closes. False, with
    // nothing shown, when there is no key window.
    static bool showWarningOnKeyWindow(const std::string& title, const std::string& message,
                                       const std::string& buttonTitle, std::function<void()> dismissed);
    // Chosen file paths; empty when cancelled. Types are file extensions or MIME types.
    static std::vector<std::string> runOpenPanel(GtkWindow* parent, bool allowDirectories,
                                                 bool allowMultiple,
                                                 const std::vector<std::string>& allowedTypes);
    // A new file's path, asking before an existing file is replaced; the extension is added
    // when the chosen name lacks it. Empty when cancelled.
    static std::string runSavePanel(GtkWindow* parent, const std::string& title, const std::string& proposedName,
                                    const std::string& extension);

private:
    static std::string runSavePanelOnce(GtkWindow* parent, const std::string& title, const std::string& folder,
                                        const std::string& proposedName, const std::string& extension);
    static bool confirmReplacing(GtkWindow* parent, const std::string& path);
};

} // namespace zeb
