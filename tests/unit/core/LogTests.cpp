/*
 * Checks the logging setup: the console line format, the mapping from level names, the default
 * level and its environment override, that fatalError exits, and that a log file line carries the
 * source position. LoggerLevel changes the shared logger's level for one scope and restores it, so
 * no test leaks its level into the others.
 */
#include "core/Log.h"
#include "core/DefaultLogLevel.h"
#include "core/FatalError.h"
#include "core/files/FileContents.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zeb {
namespace {

// Puts the logger at a level for one test and back afterwards.
class LoggerLevel {
public:
    // The previous level is taken in the initializer, before the constructor body changes it.
    explicit LoggerLevel(spdlog::level::level_enum level) : previous_(Log::logger().level()) {
        Log::logger().set_level(level);
    }
    ~LoggerLevel() { Log::logger().set_level(previous_); }

private:
    spdlog::level::level_enum previous_;
};

TEST(Log, ConsoleLinesAreTheLevelLetterABarAndTheMessage) {
    LoggerLevel everything(spdlog::level::trace);
    // The console output goes to stderr, which is captured until GetCapturedStderr returns it.
    testing::internal::CaptureStderr();
    ZLOG_ERROR("first {}", 1);
    ZLOG_WARNING("second");
    ZLOG_INFO("third");
    ZLOG_DEBUG("fourth");
    ZLOG_VERBOSE("fifth");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "E | first 1\nW | second\nI | third\nD | fourth\nV | fifth\n");
}

TEST(Log, LevelNamesMapToLevels) {
    const std::pair<const char*, spdlog::level::level_enum> named[] = {
        {"error", spdlog::level::err},   {"warning", spdlog::level::warn},
        {"info", spdlog::level::info},   {"debug", spdlog::level::debug},
        {"verbose", spdlog::level::trace},
    };
    for (const auto& [name, level] : named) {
        EXPECT_EQ(Log::levelNamed(name), level) << name;
    }
    // Only the full names are accepted; the short spdlog spelling and the empty string give no
    // level.
    EXPECT_EQ(Log::levelNamed("warn"), std::nullopt);
    EXPECT_EQ(Log::levelNamed(""), std::nullopt);
}

TEST(Log, DebugUnderADebuggerAndWarningOtherwise) {
    EXPECT_EQ(DefaultLogLevel::forProcess(true), spdlog::level::debug);
    EXPECT_EQ(DefaultLogLevel::forProcess(false), spdlog::level::warn);
}

TEST(Log, TheEnvironmentOverridesTheDefaultLevel) {
    // The baseline is taken with the variable unset. It is unset again at the end so that other
    // tests see the default.
    g_unsetenv("ZEB_LOG_LEVEL");
    auto unset = Log::defaultLevel();
    g_setenv("ZEB_LOG_LEVEL", "verbose", TRUE);
    EXPECT_EQ(Log::defaultLevel(), spdlog::level::trace);
    g_setenv("ZEB_LOG_LEVEL", "error", TRUE);
    EXPECT_EQ(Log::defaultLevel(), spdlog::level::err);
    g_setenv("ZEB_LOG_LEVEL", "loud", TRUE);
    EXPECT_EQ(Log::defaultLevel(), unset) << "an unknown name is ignored";
    g_unsetenv("ZEB_LOG_LEVEL");
}

TEST(FatalError, LogsTheMessageAndExitsWithStatusOne) {
    // EXPECT_EXIT runs the call in a child process and also requires the message on the child's
    // stderr.
    EXPECT_EXIT(fatalError("the bundle is broken"), testing::ExitedWithCode(1), "the bundle is broken");
}

TEST(Log, FileLinesCarrySourceFileLineAndFunction) {
    gchar* folder = g_dir_make_tmp("zeb-logs-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    std::string logs = std::string(folder) + "/logs";
    g_free(folder);

    Log::setup(logs);
    // This is the line number of the logging call below, so the two lines must stay adjacent.
    int line = __LINE__ + 1;
    ZLOG_ERROR("written to the file");
    // Flushing makes the file sink write before the folder is read.
    Log::logger().flush();

    std::string contents;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        ++files;
        contents += FileContents::read(entry.path().string()).value_or("");
    }
    EXPECT_EQ(files, 1);
    EXPECT_NE(contents.find("E | written to the file (LogTests.cpp:" + std::to_string(line)), std::string::npos)
        << contents;
    // TestBody is the name of the function gtest generates for the test body, and the file line
    // must name it.
    EXPECT_NE(contents.find("TestBody"), std::string::npos) << contents;
    std::filesystem::remove_all(std::filesystem::path(logs).parent_path());
}

} // namespace
} // namespace zeb
