/*
 * Maps each application item identifier to an action, a string-table key for its title and whether
 * that title takes the app name. All lookups go through `entry`, which searches one static table
 * built once. An identifier that is not in the table therefore acts as a default Entry: no action,
 * no key and no app name. `title` reads the app name from the bundle's CFBundleName info string.
 * When the entry asks for it, `title` puts that name in place of the first "%@" of the localized
 * text.
 */
#include "menu/ContainerItemTable.h"

#include "core/Bundle.h"

#include <map>

namespace zeb {
namespace {

using Entry = ContainerItemTable::Entry;

// The table is built once, on the first call, as a function-local static. The bare "application"
// entry has no key, so its title is the app name alone.
const std::map<std::string, Entry>& table() {
    static const std::map<std::string, Entry> entries{
        {"application", {ContainerAction::none, "", true}},
        {"application.about", {ContainerAction::about, "platform.menu.application.about", true}},
        {"application.checkForUpdates",
         {ContainerAction::checkForUpdates, "platform.menu.application.checkForUpdates", false}},
        {"application.hide", {ContainerAction::hide, "platform.menu.application.hide", true}},
        {"application.hideOthers", {ContainerAction::hideOthers, "platform.menu.application.hideOthers", false}},
        {"application.showAll", {ContainerAction::showAll, "platform.menu.application.showAll", false}},
        {"application.services", {ContainerAction::services, "platform.menu.application.services", false}},
        {"application.quit", {ContainerAction::quit, "platform.menu.application.quit", true}},
        {"edit", {ContainerAction::none, "platform.menu.edit.title", false}},
        {"edit.undo", {ContainerAction::undo, "platform.menu.edit.undo", false}},
        {"edit.redo", {ContainerAction::redo, "platform.menu.edit.redo", false}},
        {"edit.cut", {ContainerAction::cut, "platform.menu.edit.cut", false}},
        {"edit.copy", {ContainerAction::copy, "platform.menu.edit.copy", false}},
        {"edit.paste", {ContainerAction::paste, "platform.menu.edit.paste", false}},
        {"edit.selectAll", {ContainerAction::selectAll, "platform.menu.edit.selectAll", false}},
        {"window", {ContainerAction::none, "platform.menu.window.title", false}},
        {"window.minimize", {ContainerAction::minimize, "platform.menu.window.minimize", false}},
    };
    return entries;
}

// Only the first "%@" is replaced, and a format without one comes back unchanged. For example,
// "About %@" with "Notes" gives "About Notes".
std::string replacingPlaceholder(std::string format, const std::string& value) {
    auto at = format.find("%@");
    if (at != std::string::npos) {
        format.replace(at, 2, value);
    }
    return format;
}

} // namespace

Entry ContainerItemTable::entry(const std::string& identifier) {
    auto found = table().find(identifier);
    // `table()` is called twice, but it returns the same static map both times, so comparing
    // against its `end()` is valid.
    return found == table().end() ? Entry() : found->second;
}

std::string ContainerItemTable::title(const std::string& identifier, const Bundle& bundle) {
    auto item = entry(identifier);
    auto appName = bundle.infoString("CFBundleName");
    // An empty key gives the bare app name when the entry formats it, as "application" does.
    // Otherwise it gives empty text, which is also what every unknown identifier gets.
    if (item.titleKey.empty()) {
        return item.formatsAppName ? appName : std::string();
    }
    auto text = bundle.localizedString(item.titleKey);
    return item.formatsAppName ? replacingPlaceholder(text, appName) : text;
}

bool ContainerItemTable::isLeftOut(const std::string& identifier) {
    // An unknown identifier maps to ContainerAction::none, so this check never leaves it out.
    auto action = entry(identifier).action;
    return action == ContainerAction::hideOthers || action == ContainerAction::showAll ||
           action == ContainerAction::services;
}

} // namespace zeb
