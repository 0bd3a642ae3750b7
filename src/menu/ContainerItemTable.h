#pragma once

#include <string>

namespace zeb {

class Bundle;

// What an application ("container") item does when chosen.
enum class ContainerAction {
    none,
    about,
    checkForUpdates,
    hide,
    hideOthers,
    showAll,
    services,
    quit,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    minimize,
};

// The fixed set of application items: their titles from the string tables and their actions.
class ContainerItemTable {
public:
    struct Entry {
        ContainerAction action = ContainerAction::none;
        std::string titleKey;       // empty: the title is the app name itself, or empty text
        bool formatsAppName = false; // the localized title holds one "%@" for the app name
    };

    // Unknown identifiers (and none) give an entry without title and action.
    static Entry entry(const std::string& identifier);
    static std::string title(const std::string& identifier, const Bundle& bundle);
    // Items that mean nothing on this desktop (hide others, show all, services) are left out.
    static bool isLeftOut(const std::string& identifier);
};

} // namespace zeb
