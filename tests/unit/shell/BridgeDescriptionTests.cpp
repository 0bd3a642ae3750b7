// The bridge description in sdk/ against what the program really registers and injects: every
// registered object and function is described, and everything described is registered.
#include "bridge/GeneralError.h"
#include "core/NotificationNames.h"
#include "shell/objects/NotificationsWebObject.h"
#include "shell/webprocess/ValueInjecter.h"
#include "shell/objects/WebObjectRegistry.h"
#include "shell/webview/WebviewManager.h"
#include "storage/FileStorageError.h"
#include "support/TestProfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace zeb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Table = std::map<std::string, std::set<std::string>>;

// The sdk folder of the source tree, whose path is given at compile time by ZEB_SOURCE_DIR.
const fs::path sdkFolder = fs::path(ZEB_SOURCE_DIR) / "sdk";

// json::parse throws on a missing or malformed file, so a broken description fails the test rather
// than giving an empty table.
json readJson(const fs::path& path) {
    std::ifstream stream(path);
    return json::parse(stream);
}

class BridgeDescriptionTest : public testing::Test {
protected:
    // Object name to function names, from sdk/objects/*.json.
    static Table described() {
        // Reads only the .json files in sdk/objects. Each file's "name" must match its file stem,
        // and a function listed twice is reported because insert returns false for it.
        Table table;
        for (const auto& entry : fs::directory_iterator(sdkFolder / "objects")) {
            if (entry.path().extension() != ".json") {
                continue;
            }
            auto description = readJson(entry.path());
            auto name = description.at("name").get<std::string>();
            EXPECT_EQ(name, entry.path().stem().string()) << "the file name is the object's name";
            // table[name] creates the entry even when "functions" is empty, so a described object
            // with no functions still appears in the table.
            auto& functions = table[name];
            for (const auto& function : description.at("functions")) {
                EXPECT_TRUE(functions.insert(function.at("name").get<std::string>()).second)
                    << name << "." << function.at("name") << " is described twice";
            }
        }
        return table;
    }

    // Object name to function names, as the web view's message handler gets them.
    static Table registered() {
        Table table;
        // Builds the web objects the registry makes for the shared WebviewManager; the first item
        // of each functions() pair is the function name.
        for (const auto& object : WebObjectRegistry::makeWebObjects(*WebviewManager::shared())) {
            auto& functions = table[object->name()];
            for (const auto& function : object->functions()) {
                functions.insert(function.first);
            }
        }
        return table;
    }

    static std::set<std::string> callNames(const Table& table) {
        std::set<std::string> names;
        // Adds "object." for every object and "object.function" for each function, so an object
        // with no functions is still compared. For example, {"general": {"log"}} gives
        // {"general.", "general.log"}.
        for (const auto& [object, functions] : table) {
            names.insert(object + ".");
            for (const auto& function : functions) {
                names.insert(object + "." + function);
            }
        }
        return names;
    }

    // The shipped bundle: the file object opens its bundle database.
    test::TestProfile profile{ZEB_RESOURCES};
    // Read while the fixture is built, so a missing bridge.json fails every test in this fixture.
    json bridge = readJson(sdkFolder / "bridge.json");
};

TEST_F(BridgeDescriptionTest, DescribesExactlyTheRegisteredObjectsAndFunctions) {
    auto actual = callNames(registered());
    auto description = callNames(described());
    ASSERT_FALSE(actual.empty());
    std::vector<std::string> undescribed;
    // std::set_difference needs sorted ranges, which std::set iteration provides. The two
    // differences list calls that are registered but not described, and the reverse.
    std::set_difference(actual.begin(), actual.end(), description.begin(), description.end(),
                        std::back_inserter(undescribed));
    std::vector<std::string> unregistered;
    std::set_difference(description.begin(), description.end(), actual.begin(), actual.end(),
                        std::back_inserter(unregistered));
    EXPECT_THAT(undescribed, testing::IsEmpty()) << "registered but missing in sdk/objects";
    EXPECT_THAT(unregistered, testing::IsEmpty()) << "described in sdk/objects but not registered";
}

TEST_F(BridgeDescriptionTest, ErrorCodesMatchTheEnumerations) {
    std::set<long long> described;
    // Each described GeneralError code must convert to an enumeration case whose case name equals
    // the described name.
    for (const auto& entry : bridge.at("errorCodes").at("GeneralError")) {
        auto code = entry.at("code").get<long long>();
        auto error = generalErrorFromRawValue(code);
        ASSERT_TRUE(error) << code << " is no GeneralError";
        EXPECT_EQ(caseName(*error), entry.at("name").get<std::string>());
        described.insert(code);
    }
    // Across -1 to 1000, a code converts if and only if it is described, so a GeneralError case in
    // that range that is missing from bridge.json fails the test.
    for (long long code = -1; code <= 1000; ++code) {
        EXPECT_EQ(generalErrorFromRawValue(code).has_value(), described.count(code) == 1) << code;
    }
    // FileStorageError is checked in one direction only: the case name of each described code must
    // match its described name.
    for (const auto& entry : bridge.at("errorCodes").at("FileStorageError")) {
        auto error = static_cast<FileStorageError>(entry.at("code").get<int>());
        EXPECT_EQ(caseName(error), entry.at("name").get<std::string>());
    }
}

TEST_F(BridgeDescriptionTest, ValuesAreTheInjectedOnesInOrder) {
    // A script handler that discards every script, because the test only reads the text returned
    // by valuesScript.
    struct NoPage : JSScriptHandler {
        void evaluateScript(const std::string&, Completion) override {}
    } page;
    auto injecter = std::make_shared<ValueInjecter>(page);
    auto script = injecter->valuesScript();
    std::vector<std::string> injected;
    // Captures the key of each __bridge["key"] = assignment, in the order it appears in the
    // script.
    std::regex statement(R"re(__bridge\["([^"]+)"\] = )re");
    for (std::sregex_iterator it(script.begin(), script.end(), statement), end; it != end; ++it) {
        injected.push_back((*it)[1]);
    }
    std::vector<std::string> described;
    for (const auto& value : bridge.at("values")) {
        described.push_back(value.at("name"));
    }
    // Comparing vectors makes both the order and the number of values count, not just the set of
    // names.
    EXPECT_EQ(described, injected);
}

TEST_F(BridgeDescriptionTest, NotificationsCoverEveryNamedOne) {
    std::set<std::string> described;
    for (const auto& entry : bridge.at("notifications")) {
        described.insert(entry.at("name").get<std::string>());
    }
    namespace names = notification_names;
    for (const char* name : {names::webViewDidCompleteInitialization, names::connectionTypeDidChange,
                             names::menuUpdateClicked, names::print, names::incrementalUpdateManagerDidChange,
                             names::imageLibraryRootItemsDidChange, names::cookieConsent,
                             NotificationsWebObject::pageReachabilityName}) {
        // Each listed notification name, plus the page reachability name, must appear among the
        // described notifications.
        EXPECT_EQ(described.count(name), 1u) << name;
    }
}

} // namespace
} // namespace zeb
