#pragma once

#include "updates/SoftwareUpdateDialogs.h"

typedef struct _GtkWidget GtkWidget;

namespace zeb {

// The self-update's windows: the offer of a new version, the download's progress, messages
// and the offer to restart, each attached to the application's key window.
class SoftwareUpdateWindows : public SoftwareUpdateDialogs {
public:
    ~SoftwareUpdateWindows() override;

    void offer(const AppcastItem& item, const std::string& installedVersion,
               std::function<void(Choice)> chosen) override;
    void showProgress(double fraction) override;
    void hideProgress() override;
    void tell(const std::string& message) override;
    void offerRestart(std::function<void()> restart) override;

private:
    GtkWidget* progressWindow_ = nullptr;
    GtkWidget* progressBar_ = nullptr;
};

} // namespace zeb
