#pragma once

#include <optional>
#include <string>

namespace zeb {

// The options every program of the project answers alike: "--help" prints the usage and
// "--version" the name, version and build, both to standard output, and the program then exits
// with status 0. A wrong command line prints the usage to standard error and exits with 2.
class StandardOptions {
public:
    static constexpr int usageError = 2;

    // The exit status when `argument` is one of the standard options (after answering it);
    // none for any other argument.
    static std::optional<int> answer(const std::string& argument, const std::string& usage,
                                     const std::string& version);
    // Prints the usage to standard error and gives `usageError`.
    static int refuse(const std::string& usage);
};

} // namespace zeb
