#pragma once

#include "core/JSScriptHandler.h"
#include "core/NotificationCenter.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// Builds the start script that sets the platform facts on the page's bridge object, and sets
// the values that can change again when their notifications arrive.
class ValueInjecter : public std::enable_shared_from_this<ValueInjecter> {
public:
    using ValueSource = std::function<nlohmann::json()>;
    // "WIFI", "CELL", "UNKNOWN" or "NONE"; none when there is no reachability monitor.
    using ConnectionTypeSource = std::function<std::optional<std::string>()>;

    explicit ValueInjecter(JSScriptHandler& scriptHandler);

    void setConnectionTypeSource(ConnectionTypeSource source) { connectionTypeSource_ = std::move(source); }
    // Whether the page may export and import projects: true only when the project object exists.
    void setProjectExportsAvailable(bool available) { projectExportsAvailable_ = available; }
    // The statements of every value in order, joined with ";". Registers the refresh observers.
    std::string valuesScript();
    // __bridge["key"] = JSON; empty text when the value has no JSON text.
    static std::string statement(const std::string& key, const nlohmann::json& value);
    static std::string currentLocaleIdentifier();

private:
    std::string registerValue(const std::string& key, const std::vector<std::string>& notificationNames,
                              const char* followUpNotification, ValueSource source);
    std::string connectionType() const;

    JSScriptHandler& scriptHandler_;
    ConnectionTypeSource connectionTypeSource_;
    bool projectExportsAvailable_ = false;
    std::vector<ScopedObservation> observers_;
};

} // namespace zeb
