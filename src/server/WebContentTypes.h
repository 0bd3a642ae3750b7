#pragma once

#include <string>

namespace zeb {

// The Content-Type of a served file, from its name: the web's own formats from a fixed table by
// extension (browsers insist on exact types for scripts, modules, style sheets and WebAssembly),
// every other name from the MIME database by the whole name, so that "a.tar.gz" and "b.gz" each
// get their own type. Text types say UTF-8.
class WebContentTypes {
public:
    static std::string forPath(const std::string& path);
};

} // namespace zeb
