#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace zeb {

// The heads-up display: a small translucent window over the main window that shows short
// notices ("toasts").
class ZEHUDController {
public:
    static constexpr double minimumSeconds = 1.0;

    static ZEHUDController& shared();
    // Shows the text for the larger of one second and the duration. Each show schedules its
    // own hiding, so an earlier show's hiding may end a later text early.
    void show(const std::string& text, double durationSeconds);
    bool isVisible() const;

private:
    ZEHUDController();
    void centerOnMainWindow();

    GtkWidget* window_ = nullptr;
    GtkWidget* label_ = nullptr;
};

} // namespace zeb
