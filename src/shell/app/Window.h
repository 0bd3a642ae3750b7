#pragma once

#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace zeb {

// An application window that can pretend to be inactive while a modal web window is open: it
// then refuses the focus, looks dimmed, and its content takes no clicks.
class Window {
public:
    explicit Window(GtkApplication* application);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The first window created, the editor's main window; none before.
    static Window* mainWindow();
    static std::vector<Window*> all();

    GtkWidget* widget() const { return window_; }
    GtkWidget* headerBar() const { return headerBar_; }
    // Holds the web view; the deactivation shield lies over it.
    GtkWidget* contentContainer() const { return container_; }

    // Puts the menu bar above the content.
    void setMenuBar(GtkWidget* menuBar);

    bool simulateDeactivation() const { return simulateDeactivation_; }
    void setSimulateDeactivation(bool deactivated);

private:
    GtkWidget* window_ = nullptr;
    GtkWidget* headerBar_ = nullptr;
    GtkWidget* container_ = nullptr;
    GtkWidget* shield_ = nullptr;
    GtkWidget* layout_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    bool simulateDeactivation_ = false;
};

} // namespace zeb
