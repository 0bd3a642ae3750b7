/*
 * Scans digikamrc line by line, keeping only the keys of the Database Settings group, and derives
 * the database type and the SQLite file's path from them.
 */
#include "photolibraries/digikam/DigikamSettings.h"

#include <glib.h>

#include <fstream>

namespace zeb {
namespace {

// Strips spaces, tabs and carriage returns at both ends; a line of nothing but those becomes
// empty.
std::string trimmed(const std::string& text) {
    auto start = text.find_first_not_of(" \t\r");
    auto end = text.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// Only a leading $HOME or ~/ is replaced: "~/Pictures" with home "/home/u" gives
// "/home/u/Pictures", while a bare "~" is left as it is.
std::string expanded(std::string value) {
    std::string home = g_get_home_dir();
    if (value.rfind("$HOME", 0) == 0) {
        value = home + value.substr(5);
    } else if (value.rfind("~/", 0) == 0) {
        value = home + value.substr(1);
    }
    return value;
}

} // namespace

std::optional<DigikamSettings> DigikamSettings::read(const std::string& configPath) {
    std::ifstream file(configPath);
    if (!file) {
        return std::nullopt;
    }
    bool inGroup = false;
    bool seenName = false;
    DigikamSettings settings;
    std::string line;
    while (std::getline(file, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Every later group header ends the group, so keys with the same names in other groups
            // are ignored.
            inGroup = line == "[Database Settings]";
            continue;
        }
        auto equals = line.find('=');
        if (!inGroup || equals == std::string::npos) {
            continue;
        }
        auto key = trimmed(line.substr(0, equals));
        auto value = trimmed(line.substr(equals + 1));
        // A key such as "Database Name[$e]" marks its value for expansion; the suffix is cut and
        // the rest trimmed before comparing.
        bool expand = key.size() > 4 && key.compare(key.size() - 4, 4, "[$e]") == 0;
        key = expand ? trimmed(key.substr(0, key.size() - 4)) : key;
        if (key == "Database Type") {
            settings.databaseType = value;
        } else if (key == "Database Name") {
            auto folder = expand ? expanded(value) : value;
            // "/home/u/db" and "/home/u/db/" both give "/home/u/db/digikam4.db".
            settings.databasePath = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "digikam4.db";
            seenName = !folder.empty();
        }
    }
    // An SQLite library needs a non-empty Database Name, while a non-SQLite type is answered even
    // without one; a missing group leaves the type empty, which counts as SQLite, so it answers
    // none.
    return seenName || !settings.isSQLite() ? std::optional<DigikamSettings>(settings) : std::nullopt;
}

} // namespace zeb
