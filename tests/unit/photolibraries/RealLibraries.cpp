/*
 * Installs copies of the shared photo-manager fixture libraries into a test home folder. Copies of
 * the read-only fixture files get owner write permission, and the home paths recorded in them are
 * rewritten to the new home. Database paths are rewritten by running SQL through write, and the
 * settings file by plain text replacement. facts loads the values that tests expect from each
 * library.
 */
#include "RealLibraries.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zeb::test {
namespace {

// The shared fixtures are read-only: copies get write permission for the owner.
void copyWritable(const fs::path& from, const fs::path& to) {
    // fs::copy does not create missing parent folders, so they are made first.
    fs::create_directories(to.parent_path());
    // overwrite_existing lets a second install into the same home replace the first. recursive
    // copies whole folders.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // perm_options::add keeps the existing bits and only adds the owner's. This applies to the top
    // file or folder itself.
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
    // Each entry below a copied folder also gets owner read and write. Folders also get execute,
    // so they can be entered.
    if (fs::is_directory(to)) {
        for (const auto& entry : fs::recursive_directory_iterator(to)) {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
            if (entry.is_directory()) {
                fs::permissions(entry.path(), fs::perms::owner_exec, fs::perm_options::add);
            }
        }
    }
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains from is not
    // replaced again. For example, from "/a/" and to "/a/b/" turn "/a/x" into "/a/b/x", and the
    // next search starts at index 5 and finds nothing.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::string RealLibraries::fixturesFolder() {
    // The macro must expand to a string literal, because it is joined to the suffix as adjacent
    // literals at compile time.
    return ZEB_SHARED_FIXTURES "/photo-managers";
}

std::string RealLibraries::installShotwell(const std::string& home) {
    auto from = fs::path(fixturesFolder()) / "shotwell";
    copyWritable(from / "Pictures", fs::path(home) / "Pictures");
    auto database = fs::path(home) / ".local/share/shotwell/data/photo.db";
    copyWritable(from / "photo.db", database);
    // Moves every photo's file path from the fixture's recorded home prefix to this home. The
    // trailing slash is added after home.
    write(database, "UPDATE PhotoTable SET filename = replace(filename, '/home/carol/', '" + home + "/')");
    return database;
}

std::string RealLibraries::installDigikam(const std::string& home) {
    auto from = fs::path(fixturesFolder()) / "digikam";
    copyWritable(from / "Pictures", fs::path(home) / "Pictures");
    // The database lives inside Pictures, which the copy above already installed, so it is
    // rewritten in place.
    write(fs::path(home) / "Pictures/digikam4.db",
          "UPDATE AlbumRoots SET identifier = replace(identifier, 'path=/home/dave/', 'path=" + home + "/')");
    auto settings = readText(from / "digikamrc");
    replaceAll(settings, "/home/dave/", home + "/");
    auto configuration = fs::path(home) / ".config/digikamrc";
    fs::create_directories(configuration.parent_path());
    // The temporary stream writes the text and closes at the end of the statement.
    std::ofstream(configuration) << settings;
    return configuration;
}

nlohmann::json RealLibraries::facts(const std::string& library) {
    // nlohmann::json::parse throws on malformed text.
    return nlohmann::json::parse(readText(fs::path(fixturesFolder()) / library / "facts.json"));
}

void RealLibraries::write(const std::string& database, const std::string& sql) {
    sqlite3* connection = nullptr;
    if (sqlite3_open(database.c_str(), &connection) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + database);
    }
    char* message = nullptr;
    int result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
    // The message is copied before sqlite3_free releases it. sqlite3_free on a null pointer does
    // nothing.
    std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(connection);
    // The connection is already closed here, so a throw leaves no handle open.
    if (result != SQLITE_OK) {
        throw std::runtime_error(sql + ": " + error);
    }
}

} // namespace zeb::test
