#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zeb::test {

// Copies of the libraries the real Shotwell and digiKam wrote (the shared fixtures), installed
// into a home folder with their paths rewritten to it, as the fixtures' README says.
class RealLibraries {
public:
    static std::string fixturesFolder();
    // Pictures/ and .local/share/shotwell/data/photo.db; answers the database's path.
    static std::string installShotwell(const std::string& home);
    // Pictures/ (with digikam4.db) and .config/digikamrc; answers the configuration's path.
    static std::string installDigikam(const std::string& home);
    // facts.json of "shotwell" or "digikam".
    static nlohmann::json facts(const std::string& library);
    // Runs SQL on a database, as the photo manager would write it.
    static void write(const std::string& database, const std::string& sql);
};

} // namespace zeb::test
