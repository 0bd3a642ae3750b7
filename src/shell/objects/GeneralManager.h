#pragma once

#include <string>

namespace zeb {

enum class NotificationType { toast, banner, badge };

// The platform actions behind the general web object.
class GeneralManager {
public:
    static void showNotification(const std::string& message, NotificationType type, double durationSeconds);
    // Opens the URL with the user's default handler; text that is not a URL is ignored.
    static void openInSystemBrowser(const std::string& text);
    // Hands the update to the self-update manager when there is one, else opens the
    // application's store page.
    static void updateApplication();

private:
    static void sendDesktopNotification(const std::string& message);
    static void setLauncherBadge(const std::string& text);
};

const char* caseName(NotificationType type);

} // namespace zeb
