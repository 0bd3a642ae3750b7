#pragma once

#include "menu/ContainerItemTable.h"
#include "shell/menu/MenuItemProtocol.h"

namespace zeb {

class Bundle;

// An application item: its title comes from the string tables and its action is the
// program's own; it never changes.
class ContainerMenuItem : public MenuItemProtocol {
public:
    ContainerMenuItem(MenuItem descriptor, const Bundle& bundle);

    GtkWidget* menuItem() const override { return menuItem_; }
    const MenuItem& descriptor() const override { return descriptor_; }
    void refreshProperties(Completion completion) override;

private:
    MenuItem descriptor_;
    ContainerAction action_;
    GtkWidget* menuItem_ = nullptr;
};

} // namespace zeb
