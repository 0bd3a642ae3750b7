#pragma once

#include "transfer/OpenPanel.h"

namespace zeb {

// The desktop's file chooser over the application's key window.
class DesktopOpenPanel : public OpenPanel {
public:
    void chooseFiles(const std::vector<std::string>& types, bool allowsMultiple, Completion completion) override;
    void chooseFolders(Completion completion) override;
};

} // namespace zeb
