#pragma once

#include "menu/ContainerItemTable.h"

typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// What the application items do on this desktop.
class ContainerActions {
public:
    static void perform(ContainerAction action);

private:
    static void showAboutDialog();
    static void minimizeAllWindows();
    static void runEditingCommand(const char* command);
    // The web view that has the keyboard focus, else the editor's.
    static WebKitWebView* focusedWebView();
};

} // namespace zeb
