#pragma once

#include <optional>
#include <string>

namespace zeb {

// Where digiKam keeps its library database, from the group "Database Settings" of its
// configuration file `digikamrc`.
struct DigikamSettings {
    std::string databaseType; // "QSQLITE" or "QMYSQL"
    std::string databasePath; // the SQLite file: "Database Name" (a folder) + "digikam4.db"

    bool isSQLite() const { return databaseType.empty() || databaseType == "QSQLITE"; }

    // None when the file or the group is missing. digikamrc is a KDE configuration file, whose
    // group names may contain brackets that GKeyFile refuses, so its lines are read here;
    // "[$e]" keys have $HOME and ~ expanded.
    static std::optional<DigikamSettings> read(const std::string& configPath);
};

} // namespace zeb
