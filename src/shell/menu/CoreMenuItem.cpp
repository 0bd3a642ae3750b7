/*
 * Backs menu items whose state lives in the web page. Each item starts titled with its identifier
 * and, on activation, runs its action only while enabled. refresh asks the page, in one script,
 * for the properties of a batch of items. It applies each answer, changing sensitivity and title
 * only where they differ, and the completion reports whether any item changed.
 */
#include "shell/menu/CoreMenuItem.h"

#include "core/Log.h"
#include "menu/MenuScripts.h"
#include "menu/MenuUpdateDescriptor.h"

#include <gtk/gtk.h>

namespace zeb {

CoreMenuItem::CoreMenuItem(MenuItem descriptor, std::weak_ptr<JSScriptHandler> evaluator, Action action)
    : descriptor_(std::move(descriptor)), evaluator_(std::move(evaluator)) {
    menuItem_ = gtk_menu_item_new_with_label(descriptor_.identifierOrEmpty().c_str());
    if (descriptor_.submenu) {
        return; // opening the submenu is the item's only action
    }
    // The action lives on the heap for as long as the signal connection does; the destroy notify
    // frees it.
    auto* handler = new Action(std::move(action));
    g_signal_connect_data(
        menuItem_, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
            // The item is looked up again from the widget, so the handler keeps no pointer to it.
            auto* self = static_cast<CoreMenuItem*>(MenuItemProtocol::of(GTK_WIDGET(item)));
            if (self && self->isEnabled()) {
                (*static_cast<Action*>(data))(*self);
            }
        }),
        handler, [](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags(0));
}

void CoreMenuItem::refreshProperties(Completion completion) {
    refresh({this}, evaluator_, std::move(completion));
}

bool CoreMenuItem::applyAnswer(const std::optional<std::string>& answer) {
    // With no answer for this item, it stays as it is.
    if (!answer) {
        return false;
    }
    auto descriptor = MenuUpdateDescriptor::decode(*answer);
    if (!descriptor) {
        // A malformed answer is logged and changes nothing.
        ZLOG_ERROR("Error updating menu item: {}", descriptor.error().description());
        return false;
    }
    bool changed = false;
    // Fields the page left out are kept. For example, enabled false on an enabled item disables it
    // and counts as a change.
    if (descriptor->enabled && *descriptor->enabled != enabled_) {
        setEnabled(*descriptor->enabled);
        changed = true;
    }
    // Compared with the label the widget shows now, so a title equal to it is not a change.
    if (descriptor->title && *descriptor->title != gtk_menu_item_get_label(GTK_MENU_ITEM(menuItem_))) {
        setTitle(*descriptor->title);
        changed = true;
    }
    if (changed) {
        ZLOG_DEBUG("Menu item \"{}\" is now \"{}\", {}", descriptor_.identifierOrEmpty(),
                   gtk_menu_item_get_label(GTK_MENU_ITEM(menuItem_)), enabled_ ? "enabled" : "disabled");
    }
    return changed;
}

void CoreMenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // An item with a submenu stays open-able whatever the page says about its action.
    if (!descriptor_.submenu) {
        // Only the widget's sensitivity is skipped; enabled_ still records the page's value.
        gtk_widget_set_sensitive(menuItem_, enabled);
    }
}

void CoreMenuItem::setTitle(const std::string& title) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(menuItem_), title.c_str());
    // A GTK menu shows no title of its own; its accessible name carries it.
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(menuItem_))) {
        atk_object_set_name(gtk_widget_get_accessible(submenu), title.c_str());
    }
}

void CoreMenuItem::refresh(const std::vector<CoreMenuItem*>& items, const std::weak_ptr<JSScriptHandler>& evaluator,
                           Completion completion) {
    std::vector<std::string> identifiers;
    std::vector<GtkWidget*> asked;
    for (auto* item : items) {
        if (item->descriptor_.identifier) {
            identifiers.push_back(*item->descriptor_.identifier);
            // Each widget gets a reference, so it stays alive through the script's round trip.
            asked.push_back(GTK_WIDGET(g_object_ref(item->menuItem_)));
        }
    }
    auto page = evaluator.lock();
    // If there is nothing to ask or the page is gone, the references are dropped at once.
    if (asked.empty() || !page) {
        for (auto* widget : asked) {
            g_object_unref(widget);
        }
        // Here the completion runs only when no item had an identifier.
        if (asked.empty() && completion) {
            completion(false);
        }
        return;
    }
    page->evaluateScript(MenuScripts::itemProperties(identifiers),
                         [asked, completion = std::move(completion)](std::optional<nlohmann::json> result) {
                             // Answers line up with asked by index.
                             auto answers = MenuScripts::answers(result, asked.size());
                             bool changed = false;
                             for (std::size_t i = 0; i < asked.size(); ++i) {
                                 // An item that can no longer be found from its widget is skipped;
                                 // the widget's reference is dropped either way.
                                 if (auto* item = static_cast<CoreMenuItem*>(MenuItemProtocol::of(asked[i]))) {
                                     // applyAnswer is evaluated first, so it runs for every item
                                     // even after changed becomes true.
                                     changed = item->applyAnswer(answers[i]) || changed;
                                 }
                                 g_object_unref(asked[i]);
                             }
                             if (completion) {
                                 completion(changed);
                             }
                         });
}

} // namespace zeb
