#pragma once

#include "core/JSScriptHandler.h"
#include "shell/menu/MenuItemProtocol.h"

#include <optional>
#include <string>
#include <vector>

namespace zeb {

// An editor item: the page gives its title and enabled state and runs its action.
class CoreMenuItem : public MenuItemProtocol {
public:
    using Action = std::function<void(const CoreMenuItem&)>;

    // Titled by its identifier until the page answers.
    CoreMenuItem(MenuItem descriptor, std::weak_ptr<JSScriptHandler> evaluator, Action action);

    GtkWidget* menuItem() const override { return menuItem_; }
    const MenuItem& descriptor() const override { return descriptor_; }
    void refreshProperties(Completion completion) override;

    // Whether choosing the item runs the page's action.
    bool isEnabled() const { return enabled_; }
    // Applies one answer of the page's "itemProperties"; true when title or state changed.
    bool applyAnswer(const std::optional<std::string>& answer);

    // Asks the page about all items with one script and applies each answer. Without a page
    // nothing happens (the completion is not called).
    static void refresh(const std::vector<CoreMenuItem*>& items, const std::weak_ptr<JSScriptHandler>& evaluator,
                        Completion completion);

private:
    void setEnabled(bool enabled);
    void setTitle(const std::string& title);

    MenuItem descriptor_;
    std::weak_ptr<JSScriptHandler> evaluator_;
    GtkWidget* menuItem_ = nullptr;
    bool enabled_ = true;
};

} // namespace zeb
