#pragma once

#include "pictures/model/ImageSource.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace zeb::test {

using FixtureValue = std::variant<std::int64_t, std::string, std::nullptr_t>;

// One table of a fixture database: its columns as declared ("id INTEGER PRIMARY KEY") and rows
// of values in the same order.
struct FixtureTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<FixtureValue>> rows;
};

// Writes a database of these tables, with a rollback journal as Shotwell keeps it, or a
// write-ahead log.
void writeFixtureDatabase(const std::string& path, const std::vector<FixtureTable>& tables,
                          bool writeAheadLog = false);

// A photo row of a Shotwell fixture; the columns later versions added are left out of an old
// schema's table.
struct ShotwellRow {
    std::int64_t id = 0;
    std::string file = "";
    std::int64_t exposure = 0;
    std::int64_t event = -1;
    std::int64_t orientation = 1;
    std::int64_t flags = 0;
    std::int64_t rating = 0;
    std::int64_t width = 40;
    std::int64_t height = 20;
    std::int64_t timestamp = 0;
    std::int64_t timeCreated = 0;
    std::int64_t reimported = 0;
    std::string title = "";
    std::string transformations = "";
    std::int64_t editable = -1;
    std::string developer = "";
    std::int64_t developShotwell = -1;
};

struct ShotwellFixture {
    int version = 20;
    bool laterColumns = true; // title, time_reimported, editable and developer columns
    std::vector<ShotwellRow> photos;
    std::vector<FixtureTable> extraTables; // events, tags, backing photos, saved searches

    std::vector<FixtureTable> tables() const;
    void write(const std::string& path) const { writeFixtureDatabase(path, tables()); }

    static FixtureTable events(const std::vector<std::pair<std::int64_t, std::string>>& idAndName);
    static FixtureTable tags(const std::vector<std::tuple<std::int64_t, std::string, std::vector<std::int64_t>>>& tags);
    static FixtureTable backingPhotos(const std::vector<std::tuple<std::int64_t, std::string, std::int64_t>>& rows);
};

using RootsAnswer = PictureResult<std::vector<std::shared_ptr<ImageFolder>>>;
using ImageAnswer = PictureResult<std::shared_ptr<Image>>;
using FolderAnswer = PictureResult<std::shared_ptr<ImageFolder>>;

// The answers of a source's operations. Asked on the main thread, as here, a library source
// answers on a background thread; the main queue turns meanwhile.
RootsAnswer rootsOf(ImageSource& source);
ImageAnswer imageOf(ImageSource& source, const std::string& identifier);
FolderAnswer folderOf(ImageSource& source, const std::string& identifier);

} // namespace zeb::test
