/*
 * Matches one argument against the standard help and version options, prints the matching text and
 * returns an exit status for the caller to use. refuse prints the usage to standard error instead.
 */
#include "core/StandardOptions.h"

#include <cstdio>

namespace zeb {

std::optional<int> StandardOptions::answer(const std::string& argument, const std::string& usage,
                                           const std::string& version) {
    if (argument == "--help" || argument == "-h") {
        std::printf("%s\n", usage.c_str());
        return 0;
    }
    if (argument == "--version") {
        std::printf("%s\n", version.c_str());
        return 0;
    }
    return std::nullopt;
}

int StandardOptions::refuse(const std::string& usage) {
    std::fprintf(stderr, "%s\n", usage.c_str());
    return usageError;
}

} // namespace zeb
