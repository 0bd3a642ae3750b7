#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace zeb {

// The modal progress panel the editor shows around long operations: a text and the
// application icon, attached to the main window. At most one exists at a time.
class ModalProgressWindowController {
public:
    static void show(const std::string& text);
    static void hide();
    static ModalProgressWindowController* current();

    ~ModalProgressWindowController();
    ModalProgressWindowController(const ModalProgressWindowController&) = delete;
    ModalProgressWindowController& operator=(const ModalProgressWindowController&) = delete;

    GtkWidget* window() const { return window_; }
    GtkWidget* textLabel() const { return textLabel_; }

private:
    explicit ModalProgressWindowController(const std::string& text);

    GtkWidget* window_ = nullptr;
    GtkWidget* textLabel_ = nullptr;
    GtkWidget* iconView_ = nullptr;
};

} // namespace zeb
