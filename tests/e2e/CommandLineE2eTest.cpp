// The command line of the program and of the tools: usage and version on standard output with
// status 0, and status 1 with a message when the program cannot run.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One run's result: exit status (-1 if spawning failed, 128 plus the signal number if killed), and
// the captured standard output and error.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs synchronously and captures both streams; since G_SPAWN_SEARCH_PATH is not given,
// arguments[0] must be a path to the program.
Outcome run(std::vector<std::string> arguments, bool withoutDisplay = false) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        // The vector is taken by value, so these pointers into its strings stay valid for the
        // whole call.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    gchar** environment = g_get_environ();
    // Removing both display variables means a run that tries to open a window fails, so the help
    // and version cases prove they need no display.
    if (withoutDisplay) {
        environment = g_environ_unsetenv(environment, "DISPLAY");
        environment = g_environ_unsetenv(environment, "WAYLAND_DISPLAY");
    }
    gchar* out = nullptr;
    gchar* err = nullptr;
    int wait = 0;
    Outcome outcome;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                     &wait, &error)) {
        // A program killed by SIGSEGV (11) gives 139 here.
        outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
        outcome.out = out;
        outcome.err = err;
    } else {
        // The spawn failure is recorded as a test failure, and the outcome keeps status -1 and
        // empty streams.
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(environment);
    return outcome;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndSucceed) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{ZEB_PROGRAM, "--help"}, "usage: zeb-desktop"},
        {{ZEB_PROGRAM, "--resources", ZEB_RESOURCES, "--version"}, "Zeb 1.0.0 (build 1)"},
        {{ZEB_CONTENT_SERVER, "--help"}, "usage: zeb-content-server"},
        {{ZEB_CONTENT_SERVER, "--version"}, "zeb-content-server "},
        {{ZEB_BUNDLE_PACKER, "--help"}, "usage: zeb-bundle-packer"},
        {{ZEB_BUNDLE_PACKER, "--version"}, "zeb-bundle-packer "},
        {{ZEB_UPDATE_SIGNER, "--help"}, "usage: zeb-update-signer"},
        {{ZEB_UPDATE_SIGNER, "--version"}, "zeb-update-signer "},
    };
    for (const auto& c : cases) {
        auto outcome = run(c.arguments, true);
        EXPECT_EQ(outcome.status, 0) << c.arguments.back() << outcome.err;
        // An rfind at position 0 is a prefix test: it gives 0 only when the output starts with the
        // expected text.
        EXPECT_EQ(outcome.out.rfind(c.expected, 0), 0u) << outcome.out;
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CommandLine, WrongArgumentsPrintTheUsageToStandardErrorWithStatusTwo) {
    for (const char* program : {ZEB_PROGRAM, ZEB_CONTENT_SERVER, ZEB_BUNDLE_PACKER, ZEB_UPDATE_SIGNER}) {
        // An unknown option plus stray positional arguments must be rejected with status 2, with
        // the usage only on standard error.
        auto outcome = run({program, "--no-such-option", "a", "b", "c"}, true);
        EXPECT_EQ(outcome.status, 2) << program;
        EXPECT_NE(outcome.err.find("usage:"), std::string::npos) << program;
        EXPECT_EQ(outcome.out, "") << program;
    }
}

TEST(CommandLine, WithoutADisplayTheProgramSaysSoAndExitsWithOne) {
    // Only the resources folder is given, so the run gets as far as opening the display and must
    // stop there with status 1.
    auto outcome = run({ZEB_PROGRAM, "--resources", ZEB_RESOURCES}, true);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot open the display"), std::string::npos) << outcome.err;
}

} // namespace
