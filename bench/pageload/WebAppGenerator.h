#pragma once

#include <cstdint>
#include <string>

namespace zeb::bench {

// Writes an editor-sized web application into a folder: an index.html that loads every other
// file (scripts, style sheets, pictures) before its load event, and a measuring script that
// reports the navigation's time to the load event, first as "cold", then reloads once and
// reports "warm".
class WebAppGenerator {
public:
    struct Summary {
        int files = 0;
        std::uint64_t bytes = 0;
        std::uint64_t scriptBytes = 0;
    };

    static Summary write(const std::string& folder);

private:
    static std::string script(int index, std::size_t size);
    static std::string styleSheet(int index, std::size_t size);
    static std::string picture(int index);
    static std::string indexPage(int scripts, int styleSheets, int pictures);
};

} // namespace zeb::bench
