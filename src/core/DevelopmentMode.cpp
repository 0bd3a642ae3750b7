/*
 * Keeps the development-mode settings in two function-local statics behind static accessors. They
 * have no locking, so the setters must run before other threads start reading.
 */
#include "core/DevelopmentMode.h"

namespace zeb {
namespace {

std::optional<std::string>& folder() {
    static std::optional<std::string> value;
    return value;
}

bool& inspector() {
    static bool value = false;
    return value;
}

} // namespace

const std::optional<std::string>& DevelopmentMode::webappFolder() {
    return folder();
}

void DevelopmentMode::setWebappFolder(std::optional<std::string> value) {
    folder() = std::move(value);
}

bool DevelopmentMode::inspectorEnabled() {
    return inspector();
}

void DevelopmentMode::setInspectorEnabled(bool enabled) {
    inspector() = enabled;
}

} // namespace zeb
